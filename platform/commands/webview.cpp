// The webview group's page-facing queries. Every window holds one web view
// under the window's label, filling its content area below any menu bar.
#include "platform/commands/groups.h"
#include "platform/window_geometry.h"

namespace platform::commands {

void webview_get_all_webviews(CommandCall& call) {
    Json list = Json::array();
    for (const Window& w : window_list(call.app)) list.push_back({{"windowLabel", w.label()}, {"label", w.label()}});
    answer_value(call, list);
}

// The web view's place within its window's content: below a menu bar
// where the desktop draws one there.
void webview_position(CommandCall& call) {
    auto window = target_window(call);
    if (!window) return answer_error(call, window.error());
    auto facts = window_facts(*window);
    if (!facts) return answer_error(call, facts.error());
    answer_value(call, {{"x", facts->webview_x}, {"y", facts->webview_y}});
}

void webview_size(CommandCall& call) {
    auto window = target_window(call);
    if (!window) return answer_error(call, window.error());
    auto facts = window_facts(*window);
    if (!facts) return answer_error(call, facts.error());
    answer_value(call, {{"width", facts->webview_width}, {"height", facts->webview_height}});
}

// This build has no developer tools to open: the toggle changes nothing.
void webview_internal_toggle_devtools(CommandCall& call) {
    if (auto window = target_window(call); !window) return answer_error(call, window.error());
    answer_value(call, nullptr);
}

}  // namespace platform::commands
