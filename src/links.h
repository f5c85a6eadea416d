// Which pages stay inside the shell's web views and which leave for the
// system's handlers; new-window requests; downloads. attach_link_handlers
// equips a window builder with all three web-view hooks, so every shell
// window follows the same policy. Every handler runs on the UI thread.
#pragma once

#include <string_view>

#include "platform/app.h"
#include "platform/url.h"
#include "platform/window.h"

namespace quillo {

inline constexpr std::string_view LINKS_OPEN_FAILED_MESSAGE = "[links] could not open {}: {}";
inline constexpr std::string_view OPENER_MISSING_ERROR = "the external opener is not registered";

// True when the URL belongs to the web application: http or https on one of
// APP_HOSTS (port, user information, path, query and fragment aside).
bool is_app_url(const platform::Url& url);
// True when a navigation to the URL may load inside the web view: the
// application, the payment provider's domain and its subdomains, and every
// scheme but http, https, mailto and tel.
bool stays_in_app(const platform::Url& url);
// Hands an http, https, mailto or tel URL to the system's default handler
// (other schemes are ignored). A failure is reported on standard error only.
void open_external(const platform::AppHandle& app, const platform::Url& url);

// Navigation handler: true lets the navigation proceed; a page that leaves
// the application is opened externally and the navigation cancelled.
bool navigation_filter(const platform::AppHandle& app, const platform::Url& target);

// Installs, in this order, navigation_filter, on_new_window_request and
// on_download_event, each with its own clone of the application handle.
platform::WindowBuilder attach_link_handlers(platform::WindowBuilder builder, const platform::AppHandle& app);

// ---- new-window requests (new_window.cpp) ------------------------------

// Serves the request through handle_new_window and always denies it: no web
// view ever opens a pop-up window.
platform::NewWindowResponse on_new_window_request(const platform::AppHandle& app, const platform::Url& target,
                                                  platform::NewWindowFeatures features);
// An application page is shown in the main window; anything else goes to
// open_external.
void handle_new_window(const platform::AppHandle& app, platform::Url url);

struct MainWindowTask {
    platform::AppHandle app;
    platform::Url url;
};
// Shows and focuses the main window, then navigates it to the task's URL.
void navigate_main_window(MainWindowTask task);

// ---- downloads (downloads.cpp) ----------------------------------------

// Records the download through handle_download and lets every download
// proceed to the destination the web view proposed.
bool on_download_event(const platform::AppHandle& app, platform::Window& webview, platform::DownloadEvent& event);
// Over ShellState.downloads: a requested download is recorded by its URL
// text; a finished one is removed and, when it succeeded, its file revealed
// in the file manager. A poisoned lock makes it ignore the event.
void handle_download(const platform::AppHandle& app, platform::DownloadEvent event);

}  // namespace quillo
