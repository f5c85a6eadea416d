// The event group: pages listen to and stop listening to events, and emit
// events to every listener or to one target; native code emits the same way.
#include <atomic>

#include "platform/commands/groups.h"

namespace platform::commands {

namespace {

// Event ids start at 1 and come from one atomic counter shared by every page, so concurrent listen
// calls each get a distinct id.
std::uint32_t next_event_id() {
    static std::atomic<std::uint32_t> next{1};
    return next++;
}

// Reads the "event" string argument and turns a name the bridge does not accept into an argument
// fault on "event" with the bridge's INVALID_EVENT_NAME text.
Result<std::string> event_name_arg(CommandCall& call) {
    auto event = string_arg(call, "event");
    if (!event) return event;
    if (!bridge::is_valid_event_name(*event)) return std::unexpected(invalid_arg(call, "event", bridge::INVALID_EVENT_NAME));
    return event;
}

// When `required` is false, a missing "target" gives the default EventTarget{}, the same target
// event_emit passes. When it is true, a missing "target" is the call's failure. A given value that
// the bridge cannot parse becomes an argument fault on "target".
Result<bridge::EventTarget> target_arg(CommandCall& call, bool required) {
    std::optional<Json> value;
    if (required) {
        auto given = required_arg(call, "target");
        if (!given) return std::unexpected(given.error());
        value = std::move(*given);
    } else {
        value = optional_arg(call, "target");
    }
    if (!value) return bridge::EventTarget{};
    auto target = bridge::event_target_from_json(*value);
    if (!target) return std::unexpected(invalid_arg(call, "target", target.error().text));
    return target;
}

// Each page's bridge reports which of its listener ids the event reaches under the target. A
// delivery script runs only in pages with at least one such id, and its outcome is not checked.
void deliver(const AppHandle& app, const bridge::EventTarget& target, std::string_view event, const Json& payload) {
    for (const auto& webview : web_view_bridges(app)) {
        auto ids = webview->listeners_reached(std::string(event), target);
        if (!ids.empty()) (void)webview->eval(bridge::event_delivery_script(event, payload, ids));
    }
}

// Only emitTo requires a target; emit uses the default one. A missing payload is sent as JSON
// null. The call is answered with null once delivery has been started in every page.
void emit_from_call(CommandCall& call, bool to_target) {
    auto event = event_name_arg(call);
    if (!event) return answer_error(call, event.error());
    auto target = to_target ? target_arg(call, true) : Result<bridge::EventTarget>(bridge::EventTarget{});
    if (!target) return answer_error(call, target.error());
    deliver(call.app, *target, *event, optional_arg(call, "payload").value_or(Json()));
    answer_value(call, nullptr);
}

}  // namespace

// Every argument is checked before an id is taken, so a failed call uses up no id. The answer is
// the id that the page later passes to unlisten as "eventId".
void event_listen(CommandCall& call) {
    auto event = event_name_arg(call);
    if (!event) return answer_error(call, event.error());
    auto target = target_arg(call, false);
    if (!target) return answer_error(call, target.error());
    auto handler = u32_arg(call, "handler");
    if (!handler) return answer_error(call, handler.error());
    std::uint32_t id = next_event_id();
    call.webview->add_listener(*event, id, *target);
    (void)call.webview->eval(bridge::listener_registration_script(*event, id, *target, *handler));
    answer_value(call, id);
}

void event_unlisten(CommandCall& call) {
    auto event = event_name_arg(call);
    if (!event) return answer_error(call, event.error());
    auto id = u32_arg(call, "eventId");
    if (!id) return answer_error(call, id.error());
    call.webview->remove_listener(*event, *id);
    answer_value(call, nullptr);
}

void event_emit_command(CommandCall& call) { emit_from_call(call, false); }
void event_emit_to_command(CommandCall& call) { emit_from_call(call, true); }

void event_emit(const AppHandle& app, std::string_view event, const Json& payload) {
    event_emit_to(app, bridge::EventTarget{}, event, payload);
}

void event_emit_to(const AppHandle& app, const bridge::EventTarget& target, std::string_view event,
                   const Json& payload) {
    // Native emits have no call to answer, so an invalid name is dropped without any report.
    if (!bridge::is_valid_event_name(event)) return;
    // The lambda runs later on the main thread, so it gets its own copies of the payload and of
    // the event name; the caller's string_view may no longer be valid by then.
    auto json = payload;
    (void)run_on_main_thread(app, [app, target, event = std::string(event), json] { deliver(app, target, event, json); });
}

}  // namespace platform::commands
