// Start-up: the constants of the program's entry and run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/app.h"
#include "platform/window_state.h"

namespace quillo {

inline constexpr int FATAL_START_EXIT_CODE = 101;
inline constexpr std::size_t CONTEXT_THREAD_STACK_SIZE = 8 * 1024 * 1024;
inline constexpr std::string_view CONTEXT_THREAD_NAME = "context-build";
inline constexpr std::string_view START_HIDDEN_ARG = "--hidden";
inline constexpr std::string_view THREAD_SPAWN_FAILED_MESSAGE = "unable to create thread with 8MiB stack";
inline constexpr std::string_view CONTEXT_PANIC_MESSAGE = "the built-in application context failed while it was being created\n";
inline constexpr std::string_view BUILD_FAILED_MESSAGE = "building the application failed";
// What the window-state store saves of each window: size, position, maximized
// and full-screen state (not visibility or decorations).
inline constexpr std::uint32_t TRACKED_STATE_FLAGS =
    platform::STATE_SIZE | platform::STATE_POSITION | platform::STATE_MAXIMIZED | platform::STATE_FULLSCREEN;
static_assert(TRACKED_STATE_FLAGS == 39);
// The single window label the window-state store never tracks.
inline constexpr std::string_view WINDOW_STATE_DENIED_LABEL = "capture";

// Steps 1 to 7 of run: the builder with the four services in their order,
// the setup hook and the window-event listener.
platform::AppBuilder configure_app_builder();

}  // namespace quillo
