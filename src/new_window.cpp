// New-window requests: no web view opens a pop-up window. An application page
// is shown in the main window; any other address leaves for the system.
#include "src/links.h"
#include "src/main_window.h"

namespace quillo {

platform::NewWindowResponse on_new_window_request(const platform::AppHandle& app, const platform::Url& target,
                                                  platform::NewWindowFeatures features) {
    handle_new_window(app, target);
    (void)features;
    return platform::NewWindowResponse::Deny;
}

void handle_new_window(const platform::AppHandle& app, platform::Url url) {
    if (!is_app_url(url)) {
        open_external(app, url);
        return;
    }
    MainWindowTask task{platform::app_handle_clone(app), std::move(url)};
    // On the UI thread the task runs at once, before the request is answered.
    (void)platform::run_on_main_thread(app, [task = std::move(task)]() mutable { navigate_main_window(std::move(task)); });
}

void navigate_main_window(MainWindowTask task) {
    show_main_window(task.app);
    auto main = platform::window_get_by_label(task.app, MAIN_WINDOW_LABEL);
    if (!main) return;
    (void)platform::window_navigate(*main, std::move(task.url));
}

}  // namespace quillo
