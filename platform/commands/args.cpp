// Reading a command's arguments from the call's body, with the bridge's
// argument faults.
#include <fmt/format.h>

#include <algorithm>

#include "platform/acl.h"
#include "platform/commands/groups.h"
#include "platform/text.h"

namespace platform::commands {

namespace {

// Names a JSON value's kind for fault texts. Signed and unsigned integers both fall to the
// default.
std::string_view json_kind(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return "a boolean";
        case Json::value_t::string: return "a string";
        case Json::value_t::array: return "a sequence";
        case Json::value_t::object: return "a map";
        case Json::value_t::number_float: return "a floating point number";
        default: return "an integer";
    }
}

// The value when it is of the kind `is_kind` tests, else the argument fault
// naming the kind found and the one expected.
Result<Json> of_kind(const CommandCall& call, std::string_view key, Result<Json> value,
                     bool (Json::*is_kind)() const noexcept, std::string_view expected) {
    // A fault already in value passes through unchanged. For example, a string where a number is
    // expected gives "invalid type: a string, expected a number".
    if (!value || ((*value).*is_kind)()) return value;
    return std::unexpected(invalid_arg(call, key, fmt::format("invalid type: {}, expected {}", json_kind(*value), expected)));
}

// An absent or null argument as none, else the value when of the kind.
template <class T>
Result<std::optional<T>> optional_of_kind(const CommandCall& call, std::string_view key,
                                          bool (Json::*is_kind)() const noexcept, std::string_view expected) {
    // optional_arg turns an absent key, a null value or a body that is not a JSON object into
    // none, so none of these is a fault here.
    auto value = optional_arg(call, key);
    if (!value) return std::optional<T>();
    auto checked = of_kind(call, key, std::move(*value), is_kind, expected);
    if (!checked) return std::unexpected(checked.error());
    return std::optional<T>(checked->get<T>());
}

}  // namespace

// The format takes the key, the command name and the reason, in that order.
Error invalid_arg(const CommandCall& call, std::string_view key, std::string_view reason) {
    return Error{fmt::format(fmt::runtime(bridge::INVALID_ARGS), key, call.name, reason)};
}

std::optional<Json> optional_arg(const CommandCall& call, std::string_view key) {
    const Json* body = std::get_if<Json>(&call.request.body);
    if (!body || !body->is_object()) return std::nullopt;
    auto it = body->find(key);
    // A null value counts as absent here. required_arg instead returns the null, which the typed
    // readers then refuse as "invalid type: null".
    if (it == body->end() || it->is_null()) return std::nullopt;
    return *it;
}

Result<Json> required_arg(const CommandCall& call, std::string_view key) {
    const Json* body = std::get_if<Json>(&call.request.body);
    // A body sent as bytes has no keys to read.
    if (!body) return fail(fmt::format(fmt::runtime(bridge::BYTES_PAYLOAD), call.name, key));
    if (!body->is_object()) return std::unexpected(invalid_arg(call, key, fmt::format("invalid type: {}, expected a map", json_kind(*body))));
    auto it = body->find(key);
    if (it == body->end()) return fail(fmt::format(fmt::runtime(bridge::MISSING_KEY), call.name, key));
    return *it;
}

Result<std::string> string_arg(const CommandCall& call, std::string_view key) {
    auto value = of_kind(call, key, required_arg(call, key), &Json::is_string, "a string");
    if (!value) return std::unexpected(value.error());
    return value->get<std::string>();
}

Result<std::uint32_t> u32_arg(const CommandCall& call, std::string_view key) {
    auto value = required_arg(call, key);
    if (!value) return std::unexpected(value.error());
    // Only a number stored as unsigned passes. A negative number, a fraction or a value above
    // 4294967295 gets a fault with its JSON text, e.g. "invalid value: -1, expected u32".
    if (!value->is_number_unsigned() || value->get<std::uint64_t>() > 0xffffffffu)
        return std::unexpected(invalid_arg(call, key, fmt::format("invalid value: {}, expected u32", value->dump())));
    return static_cast<std::uint32_t>(value->get<std::uint64_t>());
}

Result<double> number_arg(const CommandCall& call, std::string_view key) {
    // Any number kind passes, and an integer is read as a double.
    auto value = of_kind(call, key, required_arg(call, key), &Json::is_number, "a number");
    if (!value) return std::unexpected(value.error());
    return value->get<double>();
}

Result<bool> bool_arg(const CommandCall& call, std::string_view key) {
    auto value = of_kind(call, key, required_arg(call, key), &Json::is_boolean, "a boolean");
    if (!value) return std::unexpected(value.error());
    return value->get<bool>();
}

Result<std::optional<std::string>> optional_string_arg(const CommandCall& call, std::string_view key) {
    return optional_of_kind<std::string>(call, key, &Json::is_string, "a string");
}

Result<std::optional<bool>> optional_bool_arg(const CommandCall& call, std::string_view key) {
    return optional_of_kind<bool>(call, key, &Json::is_boolean, "a boolean");
}

// True when some grant, resolved for this command, window, web view and caller origin, lists a
// window pattern matching the label. The window's label stands in for the web view's when there is
// none. With no authority or no grants, the result is false.
bool grant_names_window(const CommandCall& call, std::string_view label) {
    const Context& context = app_context(call.app);
    if (!context.authority) return false;
    const CallerOrigin origin =
        call.local_page ? CallerOrigin::local() : CallerOrigin::remote(call.request.page);
    auto grants = context.authority->resolve_grants(call.request.command, call.window.label(),
                                                    call.webview ? call.webview->label() : call.window.label(), origin);
    if (!grants) return false;
    return std::ranges::any_of(*grants, [&](const ResolvedGrant& grant) {
        return std::ranges::any_of(grant.window_patterns, [&](const LabelPattern& p) { return p.matches(label); });
    });
}

Result<Window> target_window(const CommandCall& call) {
    auto label = optional_string_arg(call, "label");
    if (!label) return std::unexpected(label.error());
    // An absent or null label, or the caller's own label, names the calling window and needs no
    // grant.
    if (!*label || **label == call.window.label()) return call.window;
    // The grant is checked before the window is looked up, so a label that is not granted gets
    // WINDOW_NOT_GRANTED whether or not such a window exists.
    if (!grant_names_window(call, **label))
        return fail(fmt::format(fmt::runtime(WINDOW_NOT_GRANTED), **label));
    auto found = window_get_by_label(call.app, **label);
    if (!found) return std::unexpected(window_not_found_error());
    return *found;
}

std::string valid_utf8(std::string_view text) {
    // Valid text is returned as it is; only invalid text takes the round trip through UTF-32.
    if (utf8_is_valid(text)) return std::string(text);
    return utf32_to_utf8(utf8_to_utf32(text));
}

namespace {

// Checks strings and object keys at every depth; every other kind passes.
bool is_valid_utf8(const Json& value) {
    switch (value.type()) {
        case Json::value_t::string: return utf8_is_valid(value.get_ref<const std::string&>());
        case Json::value_t::array: return std::ranges::all_of(value, [](const Json& v) { return is_valid_utf8(v); });
        case Json::value_t::object:
            for (const auto& [key, item] : value.items())
                if (!utf8_is_valid(key) || !is_valid_utf8(item)) return false;
            return true;
        default: return true;
    }
}

}  // namespace

Json valid_utf8_json(const Json& value) {
    if (is_valid_utf8(value)) return value;
    // Values of other kinds always pass the check above, so the default branch only ever sees
    // objects.
    switch (value.type()) {
        case Json::value_t::string: return valid_utf8(std::string_view(value.get_ref<const std::string&>()));
        case Json::value_t::array: {
            Json out = Json::array();
            for (const Json& item : value) out.push_back(valid_utf8_json(item));
            return out;
        }
        default: {
            Json out = Json::object();
            // Keys are repaired too. If two keys repair to the same text, the one reached later
            // replaces the earlier one.
            for (const auto& [key, item] : value.items()) out[valid_utf8(std::string_view(key))] = valid_utf8_json(item);
            return out;
        }
    }
}

void answer_error(CommandCall& call, const Error& error) {
    // Error texts go through the same repair as values.
    call.answer(bridge::BridgeAnswer::error(valid_utf8(std::string_view(error.text))));
}

void answer_value(CommandCall& call, const Json& value) {
    // Values that pass the check are answered as given; only invalid ones are rebuilt.
    if (is_valid_utf8(value)) call.answer(bridge::BridgeAnswer::ok_value(value));
    else call.answer(bridge::BridgeAnswer::ok_value(valid_utf8_json(value)));
}

// Bytes are answered without any UTF-8 check.
void answer_bytes(CommandCall& call, Bytes bytes) { call.answer(bridge::BridgeAnswer::ok_bytes(std::move(bytes))); }

}  // namespace platform::commands
