// The quick-capture window: a small always-on-top window on the web
// application's capture page, created hidden at start and toggled by the
// capture shortcut and the tray's new-note item. UI thread only.
#pragma once

#include <string>
#include <string_view>

#include "platform/app.h"
#include "platform/error.h"
#include "platform/window.h"

namespace quillo {

inline constexpr std::string_view CAPTURE_WINDOW_LABEL = "capture";
inline constexpr std::string_view CAPTURE_WINDOW_PAGE = "capture";
inline constexpr std::string_view CAPTURE_WINDOW_TITLE = "Quick capture";
inline constexpr double CAPTURE_WINDOW_WIDTH = 560;
inline constexpr double CAPTURE_WINDOW_HEIGHT = 400;
inline constexpr std::string_view CAPTURE_SHOWN_EVENT = "velmo:capture-shown";
// {0}: the window label, which is also the page's path; {1}: the event.
inline constexpr std::string_view CAPTURE_SCRIPT_TEMPLATE =
    "if (!location.pathname.startsWith('/{0}')) {{ location.replace('/{0}'); }} "
    "else {{ window.dispatchEvent(new Event('{1}')); }}";

// The script run in the capture page each time the window is shown: off the
// capture path the document is replaced by it, on it the page receives
// CAPTURE_SHOWN_EVENT.
std::string capture_script();

// The quick-capture window: the existing one, or a new hidden one.
platform::Result<platform::Window> capture_window(const platform::AppHandle& app);

// Hides the window when it is visible and focused; otherwise centres, shows
// and focuses it and runs capture_script in its page. Never fails.
void toggle_capture(const platform::AppHandle& app);

}  // namespace quillo
