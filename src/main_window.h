// The main window: created once from the declared record "main", shown from
// anywhere, and the window-event listener that turns every close into a hide.
#pragma once

#include <string_view>

#include "platform/app.h"
#include "platform/window.h"

namespace quillo {

inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";

// Whether the arguments ask for a hidden start: one of them is exactly
// START_HIDDEN_ARG.
bool started_hidden(const std::vector<std::string>& args);

// Creates the main window from the declared record, hidden under "--hidden".
// No record "main": the framework's window-not-found error.
platform::Result<platform::Window> create_main_window(const platform::AppHandle& app);

// Restores, shows and focuses the main window; nothing when there is none.
void show_main_window(const platform::AppHandle& app);

// Window-event listener: a close request hides the window instead.
void hide_on_close_request(platform::Window& window, const platform::WindowEvent& event);

}  // namespace quillo
