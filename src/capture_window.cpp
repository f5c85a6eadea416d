/*
 * Creates the quick-capture window on first use and shows or hides it. capture_window looks the
 * window up by its label and builds it only when it is absent, so setup, the shortcut handler and
 * the tray all share one window. toggle_capture either hides that window or brings it forward and
 * runs capture_script in its page.
 */
#include "src/capture_window.h"

#include <fmt/format.h>

#include "src/links.h"

namespace quillo {

std::string capture_script() {
    // Doubled braces in the template come out as single ones, and {0} is used twice, so with the
    // label "capture" the script both tests for and replaces '/capture'.
    return fmt::format(fmt::runtime(CAPTURE_SCRIPT_TEMPLATE), CAPTURE_WINDOW_LABEL, CAPTURE_SHOWN_EVENT);
}

platform::Result<platform::Window> capture_window(const platform::AppHandle& app) {
    if (auto existing = platform::window_get_by_label(app, CAPTURE_WINDOW_LABEL)) return *existing;

    auto builder = platform::window_builder_new(app, std::string(CAPTURE_WINDOW_LABEL), std::string(CAPTURE_WINDOW_PAGE));
    builder = attach_link_handlers(std::move(builder), app);
    platform::window_builder_set_title(builder, std::string(CAPTURE_WINDOW_TITLE));
    platform::window_builder_set_inner_size(builder, CAPTURE_WINDOW_WIDTH, CAPTURE_WINDOW_HEIGHT);
    platform::window_builder_set_skip_taskbar(builder, true);
    platform::window_builder_set_resizable(builder, false);
    platform::window_builder_set_minimizable(builder, false);
    platform::window_builder_set_maximizable(builder, false);
    // Created hidden; only toggle_capture shows it.
    platform::window_builder_set_visible(builder, false);
    platform::window_builder_set_always_on_top(builder, true);
    platform::window_builder_set_center(builder);
    return platform::window_build(std::move(builder));
}

void toggle_capture(const platform::AppHandle& app) {
    auto window = capture_window(app);
    if (!window) return;

    // A failed query counts as no.
    bool in_front = platform::window_is_visible(*window).value_or(false) &&
                    platform::window_is_focused(*window).value_or(false);
    // Only a window that is both visible and focused is hidden. A visible window sitting behind
    // others is brought forward instead, so one press is enough to reach it.
    if (in_front) {
        (void)platform::window_hide(*window);
        return;
    }
    (void)platform::window_center(*window);
    (void)platform::window_show(*window);
    (void)platform::window_set_focus(*window);
    (void)platform::window_eval_script(*window, capture_script());
}

}  // namespace quillo
