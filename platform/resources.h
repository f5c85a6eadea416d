// The program's resource table (what the executable carries besides code,
// such as its icon group). The program installs its table once at start-up;
// the framework and the backends look resources up by numeric id.
#pragma once

#include <cstdint>
#include <span>

namespace platform {

struct ProgramResource {
    int id;
    std::span<const std::uint8_t> bytes;
};

// The icon group that the default window icon comes from.
inline constexpr int DEFAULT_ICON_RESOURCE_ID = 32512;

// Installs the table (static storage: it is referenced, not copied). Any thread.
void program_resources_install(std::span<const ProgramResource> table);
// The bytes of a resource; empty when the program has no such resource.
std::span<const std::uint8_t> program_resource(int id);

}  // namespace platform
