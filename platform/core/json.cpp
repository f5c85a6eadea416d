// The strict JSON reader: one value, JSON white space only around it, no
// duplicate keys, bounded nesting.
#include <set>
#include <vector>

#include <fmt/format.h>

#include "platform/json.h"

namespace platform {

namespace {

constexpr std::string_view DUPLICATE_KEY = "duplicate key \"{}\"";
constexpr std::string_view TOO_DEEP = "nesting deeper than {} levels";
constexpr std::string_view BOM_PRESENT = "a byte order mark is not JSON";
constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

struct Rejected {
    std::string text;
};

// The reader's own message without its "[json.exception...] " prefix.
std::string parse_error_text(const nlohmann::json::exception& e) {
    std::string_view what = e.what();
    if (!what.empty() && what.front() == '[') {
        auto close = what.find("] ");
        if (close != std::string_view::npos) what.remove_prefix(close + 2);
    }
    return std::string(what);
}

}  // namespace

Result<Json> parse_json(std::string_view text, int max_depth) {
    // The reader skips a leading byte order mark; JSON does not allow one.
    if (text.starts_with(UTF8_BOM)) return fail(std::string(BOM_PRESENT));
    std::vector<std::set<std::string>> keys;  // one set per open object
    auto check = [&](int depth, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start:
            case Json::parse_event_t::array_start:
                if (depth + 1 > max_depth) throw Rejected{fmt::format(fmt::runtime(TOO_DEEP), max_depth)};
                if (event == Json::parse_event_t::object_start) keys.emplace_back();
                break;
            case Json::parse_event_t::object_end:
                keys.pop_back();
                break;
            case Json::parse_event_t::key:
                if (!keys.back().insert(parsed.get<std::string>()).second)
                    throw Rejected{fmt::format(fmt::runtime(DUPLICATE_KEY), parsed.get<std::string>())};
                break;
            default:
                break;
        }
        return true;
    };
    try {
        return Json::parse(text.begin(), text.end(), check, true, false);
    } catch (const Rejected& r) {
        return fail(r.text);
    } catch (const nlohmann::json::exception& e) {
        return fail(parse_error_text(e));
    }
}

std::optional<Json> json_get(const Json& value, std::string_view key) {
    if (!value.is_object()) return std::nullopt;
    auto it = value.find(key);
    if (it == value.end()) return std::nullopt;
    return *it;
}

}  // namespace platform
