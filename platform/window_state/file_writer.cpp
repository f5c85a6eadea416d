// The window-state file's text: every record as an object of its ten fields
// in their fixed order, pretty printed with two spaces per level.
#include <fmt/format.h>

#include "platform/window_state.h"

namespace platform {

namespace {

// A JSON string with the standard escapes: quote, backslash, the short forms
// of the common control characters and \u00XX for the others.
void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) fmt::format_to(std::back_inserter(out), "\\u{:04x}", int(c));
                else out += c;
        }
    }
    out += '"';
}

}  // namespace

std::string window_state_print(const WindowStateTable& table) {
    if (table.empty()) return "{}";
    auto flag = [](bool b) { return b ? "true" : "false"; };
    std::string out = "{\n";
    bool first = true;
    for (const auto& [label, r] : table) {
        if (!first) out += ",\n";
        first = false;
        out += "  ";
        append_json_string(out, label);
        fmt::format_to(std::back_inserter(out),
                       ": {{\n"
                       "    \"width\": {},\n"
                       "    \"height\": {},\n"
                       "    \"x\": {},\n"
                       "    \"y\": {},\n"
                       "    \"prev_x\": {},\n"
                       "    \"prev_y\": {},\n"
                       "    \"maximized\": {},\n"
                       "    \"visible\": {},\n"
                       "    \"decorated\": {},\n"
                       "    \"fullscreen\": {}\n"
                       "  }}",
                       r.width, r.height, r.x, r.y, r.prev_x, r.prev_y, flag(r.maximized), flag(r.visible),
                       flag(r.decorated), flag(r.fullscreen));
    }
    out += "\n}";
    return out;
}

}  // namespace platform
