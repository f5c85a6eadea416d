// The main window.
#include <algorithm>

#include "platform/process.h"
#include "src/links.h"
#include "src/main_window.h"
#include "src/startup.h"

namespace quillo {

bool started_hidden(const std::vector<std::string>& args) {
    return std::ranges::any_of(args, [](const std::string& a) { return a == START_HIDDEN_ARG; });
}

platform::Result<platform::Window> create_main_window(const platform::AppHandle& app) {
    const auto& windows = platform::app_context(app).config.windows;
    // The window comes from the declared configuration record, not from code, so its size and
    // other settings are set there.
    auto record = std::ranges::find_if(windows, [](const auto& w) { return w.label == MAIN_WINDOW_LABEL; });
    if (record == windows.end()) return std::unexpected(platform::window_not_found_error());
    platform::WindowDefinition definition = *record;
    bool hidden = started_hidden(platform::process_args());
    auto builder = platform::window_builder_from_config(app, definition);
    if (!builder) return std::unexpected(builder.error());
    auto with_links = attach_link_handlers(std::move(*builder), app);
    // Visibility is set last and overrides the record, so a start with "--hidden", which the
    // autostart service passes, leaves the window hidden.
    platform::window_builder_set_visible(with_links, !hidden);
    return platform::window_build(std::move(with_links));
}

void show_main_window(const platform::AppHandle& app) {
    auto window = platform::window_get_by_label(app, MAIN_WINDOW_LABEL);
    // Without a main window this does nothing; the results of the three calls are ignored.
    if (!window) return;
    (void)platform::window_unminimize(*window);
    (void)platform::window_show(*window);
    (void)platform::window_set_focus(*window);
}

void hide_on_close_request(platform::Window& window, const platform::WindowEvent& event) {
    if (event.kind != platform::WindowEvent::Kind::CloseRequested) return;
    // Preventing the close keeps the window alive so show_main_window can bring it back. The
    // listener is added for the whole application in configure_app_builder.
    platform::close_request_prevent(event);
    (void)platform::window_hide(window);
}

}  // namespace quillo
