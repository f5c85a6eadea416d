// The event group as the main window's page calls it: which of the page's
// listeners an event reaches, by the kind and label of the target it is
// sent to and of the target each listener named.
#include <set>

#include "page_calls.h"

namespace {

using namespace quillo::testing;
using platform::Json;

class EventCommands : public PageCalls {
protected:
    // The listener's event id.
    static std::uint32_t listen(const Json& target) {
        auto answer = call("main", "plugin:event|listen", {{"event", "note"}, {"target", target}, {"handler", 1}});
        EXPECT_TRUE(answer.ok && answer.value.is_number_unsigned()) << answer.value.dump();
        return answer.ok ? answer.value.get<std::uint32_t>() : 0;
    }
    // The ids of the main page's listeners that the emitted event reaches.
    static std::set<std::uint32_t> reached(const Json& target) {
        const std::size_t from = sim::window("main")->scripts.size();
        EXPECT_EQ(call("main", "plugin:event|emit_to", {{"event", "note"}, {"target", target}}), ok(nullptr));
        const auto scripts = sim::window("main")->scripts;
        std::set<std::uint32_t> ids;
        if (scripts.size() <= from) return ids;
        const std::string& script = scripts.back();
        const auto open = script.rfind('['), close = script.rfind(']');
        for (const Json& id : Json::parse(script.substr(open, close - open + 1))) ids.insert(id.get<std::uint32_t>());
        return ids;
    }
};

TEST_F(EventCommands, AnEventReachesTheListenersItsTargetMatches) {
    const Json any = {{"kind", "Any"}}, app = {{"kind", "App"}};
    auto labelled = [](std::string kind, std::string label) { return Json{{"kind", kind}, {"label", label}}; };
    const std::uint32_t l_any = listen(any), l_app = listen(app), l_window = listen(labelled("Window", "main")),
                        l_webview = listen(labelled("Webview", "main")),
                        l_both = listen(labelled("WebviewWindow", "main")),
                        l_label = listen(labelled("AnyLabel", "main")),
                        l_other = listen(labelled("Window", "capture"));
    const std::pair<Json, std::set<std::uint32_t>> cases[] = {
        {any, {l_any, l_app, l_window, l_webview, l_both, l_label, l_other}},
        {app, {l_any, l_app}},
        {labelled("Window", "main"), {l_any, l_window, l_label}},
        {labelled("Webview", "main"), {l_any, l_webview, l_label}},
        {labelled("WebviewWindow", "main"), {l_any, l_both, l_label}},
        {labelled("AnyLabel", "main"), {l_any, l_window, l_webview, l_both, l_label}},
        {labelled("Window", "capture"), {l_other}},
        {labelled("AnyLabel", "elsewhere"), {}},
    };
    for (const auto& [target, expected] : cases) EXPECT_EQ(reached(target), expected) << target.dump();
}

}  // namespace
