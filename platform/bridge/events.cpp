// Event listeners of pages: their targets, the per-web-view table, and the
// scripts that register a listener in the page and deliver an event to it.
#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "platform/bridge.h"

namespace platform::bridge {

namespace {

using Kind = EventTarget::Kind;

// One table maps kinds to the "kind" strings of the JSON form, used in both directions.
constexpr std::array<std::pair<Kind, std::string_view>, 6> KIND_NAMES = {{{Kind::Any, "Any"},
                                                                         {Kind::AnyLabel, "AnyLabel"},
                                                                         {Kind::App, "App"},
                                                                         {Kind::Window, "Window"},
                                                                         {Kind::Webview, "Webview"},
                                                                         {Kind::WebviewWindow, "WebviewWindow"}}};
constexpr std::string_view TARGET_INVALID =
    "expected an event target {kind: Any | App} or {kind: AnyLabel | Window | Webview | WebviewWindow, label}";

// Any and App carry no label; every other kind does.
bool has_label(Kind kind) { return kind != Kind::Any && kind != Kind::App; }

// Whether an event sent to `sent` reaches a listener registered for
// `listening` in a web view labelled `webview`.
bool reaches(const EventTarget& sent, const EventTarget& listening, std::string_view webview) {
    // For example, sent {Window,"main"} reaches listeners {AnyLabel,"main"} and {Window,"main"},
    // but not {Webview,"main"}. It reaches an Any listener only in a web view labelled "main", and
    // never an App listener.
    if (sent.kind == Kind::Any) return true;
    if (sent.kind == Kind::App) return listening.kind == Kind::Any || listening.kind == Kind::App;
    if (listening.kind == Kind::Any) return webview == sent.label;
    if (listening.kind == Kind::App) return false;
    if (listening.label != sent.label) return false;
    return sent.kind == Kind::AnyLabel || listening.kind == Kind::AnyLabel || listening.kind == sent.kind;
}

}  // namespace

bool is_valid_event_name(std::string_view event) {
    // Only ASCII letters, digits and "-/:_" are allowed, and at least one character: "app:ready"
    // passes, while "" and "a b" fail.
    return !event.empty() && std::ranges::all_of(event, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
               c == ':' || c == '_';
    });
}

// The kind name must match case for case. A label is required for labelled kinds, and any label on
// Any or App is ignored.
Result<EventTarget> event_target_from_json(const Json& value) {
    if (!value.is_object()) return fail(std::string(TARGET_INVALID));
    auto kind = value.find("kind");
    if (kind == value.end() || !kind->is_string()) return fail(std::string(TARGET_INVALID));
    // The projection builds a std::string from each table entry so it compares with the JSON
    // string.
    auto named = std::ranges::find(KIND_NAMES, kind->get_ref<const std::string&>(),
                                   [](const auto& entry) { return std::string(entry.second); });
    if (named == KIND_NAMES.end()) return fail(std::string(TARGET_INVALID));
    EventTarget target{named->first, {}};
    if (has_label(target.kind)) {
        auto label = value.find("label");
        if (label == value.end() || !label->is_string()) return fail(std::string(TARGET_INVALID));
        target.label = label->get<std::string>();
    }
    return target;
}

Json event_target_to_json(const EventTarget& target) {
    // The lookup relies on every Kind value having an entry in KIND_NAMES.
    auto named = std::ranges::find(KIND_NAMES, target.kind, [](const auto& entry) { return entry.first; });
    Json out = {{"kind", std::string(named->second)}};
    if (has_label(target.kind)) out["label"] = target.label;
    return out;
}

// Duplicates are not merged: adding the same id twice gives two entries, and remove_listener later
// removes both.
void WebViewBridge::add_listener(const std::string& event, std::uint32_t event_id, EventTarget target) {
    std::lock_guard lock(mutex_);
    listeners_[event].push_back({event_id, std::move(target)});
}

void WebViewBridge::remove_listener(const std::string& event, std::uint32_t event_id) {
    std::lock_guard lock(mutex_);
    auto it = listeners_.find(event);
    if (it == listeners_.end()) return;
    std::erase_if(it->second, [&](const Listener& l) { return l.id == event_id; });
    // An event whose last listener is removed loses its key, so lookups for it stop at find.
    if (it->second.empty()) listeners_.erase(it);
}

// Any-kind listeners are matched against this web view's own label. Ids come back in registration
// order and may repeat.
std::vector<std::uint32_t> WebViewBridge::listeners_reached(const std::string& event, const EventTarget& target) const {
    std::lock_guard lock(mutex_);
    std::vector<std::uint32_t> ids;
    auto it = listeners_.find(event);
    if (it == listeners_.end()) return ids;
    for (const Listener& l : it->second)
        if (reaches(target, l.target, label_)) ids.push_back(l.id);
    return ids;
}

std::string listener_registration_script(std::string_view event, std::uint32_t event_id, const EventTarget& target,
                                         std::uint32_t handler) {
    // The global table is defined with defineProperty defaults, so it is neither writable,
    // enumerable nor configurable. Both tables have no prototype, so an event named "constructor"
    // cannot collide with Object members. Each entry is configurable so the page can delete it
    // later.
    return fmt::format(
        "(function () {{\n"
        "  var table = window[{0}];\n"
        "  if (!table) {{ table = Object.create(null); Object.defineProperty(window, {0}, {{value: table}}); }}\n"
        "  var listeners = table[{1}];\n"
        "  if (!listeners) {{ listeners = Object.create(null); table[{1}] = listeners; }}\n"
        "  Object.defineProperty(listeners, {2}, {{value: {{target: {3}, handlerId: {4}}}, configurable: true}});\n"
        "}})();",
        js_string(LISTENERS_OBJECT), js_string(event), event_id, event_target_to_json(target).dump(), handler);
}

// Without the page's delivery function the event is silently dropped. The payload is spliced as a
// JSON literal and the ids as a JSON array.
std::string event_delivery_script(std::string_view event, const Json& payload, const std::vector<std::uint32_t>& ids) {
    return fmt::format("(function () {{ var deliver = window[{0}]; if (deliver) deliver({{event: {1}, payload: {2}}}, {3}); }})();",
                       js_string(LISTENERS_FUNCTION), js_string(event), payload.dump(), Json(ids).dump());
}

}  // namespace platform::bridge
