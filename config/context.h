// The built-in application context: made once per process on the
// context-creation thread from data compiled into the program.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>

#include "platform/context.h"
#include "platform/resources.h"

namespace config {

inline constexpr std::string_view PACKAGE_NAME = "Quillo";
inline constexpr std::string_view PACKAGE_AUTHORS = "Velmo Team";
inline constexpr std::string_view PACKAGE_DESCRIPTION = "Desktop shell for Velmo";
inline constexpr std::string_view PACKAGE_ID = "velmo-desktop";

// A built-in value that does not parse: the context cannot be made. Thrown
// on the context-creation thread, whose abnormal end is fatal.
struct ContextBuildError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Fills the slot with the context built from built-in data; takes the asset
// table into the context's own storage. Throws ContextBuildError.
void build_context(std::optional<platform::Context>& slot, platform::AssetTable assets);
// The context-creation thread's body: build_context into a fresh slot.
platform::Context run_build_context(platform::AssetTable assets);

// The program's resource table (generated from config/icons).
std::span<const platform::ProgramResource> program_resources();

namespace testing {
// Runs after every build_context, before the context is handed back, so a
// test can start the program with a changed configuration or a failing
// build. An empty function removes it.
void set_context_hook(std::function<void(platform::Context&)> hook);
}  // namespace testing

}  // namespace config
