// ShellState: the shell's only shared mutable state, registered once in the
// state store by build_tray and looked up by type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/guarded.h"
#include "platform/menu.h"
#include "platform/updater.h"

namespace quillo {

// A downloaded update whose signature was verified, waiting to be installed.
struct PendingUpdate {
    platform::UpdateRelease release;
    std::vector<std::uint8_t> package;
};

struct ShellState {
    platform::MenuItem update_item;
    platform::MenuItem autostart_item;
    platform::Guarded<std::optional<PendingUpdate>> pending_update;
    platform::Guarded<std::unordered_map<std::string, std::string>> downloads;  // URL text -> destination
};

}  // namespace quillo
