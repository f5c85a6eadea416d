// The interface language handed to the web view engine.
#include "platform/text.h"
#include "platform/web_view.h"

namespace platform {

namespace {

bool is_c_locale(std::string_view name) { return name == "C" || name == "POSIX"; }

// "de_AT.UTF-8@euro" -> "de-AT".
std::optional<std::string> language_tag(std::string_view name) {
    if (auto end = name.find_first_of(".@"); end != std::string_view::npos) name = name.substr(0, end);
    if (name.empty() || is_c_locale(name)) return std::nullopt;
    std::string tag(name);
    for (auto& c : tag)
        if (c == '_') c = '-';
    return tag;
}

}  // namespace

std::optional<std::string> interface_language(const std::optional<std::string>& locale_name) {
    if (!locale_name || locale_name->empty()) return std::nullopt;
    // The terminating NUL needs a unit of the buffer too.
    if (utf8_to_utf16(*locale_name).size() + 1 > LOCALE_NAME_CAPACITY) return std::nullopt;
    return locale_name;
}

std::optional<std::string> posix_locale_name(
    const std::function<std::optional<std::string>(std::string_view name)>& lookup) {
    auto set = [&](std::string_view name) -> std::optional<std::string> {
        auto value = lookup(name);
        if (!value || value->empty()) return std::nullopt;
        return value;
    };
    std::optional<std::string> locale;
    for (auto name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if ((locale = set(name))) break;
    // The C library ignores LANGUAGE while the locale is the C locale.
    if (!locale || is_c_locale(*locale)) return std::nullopt;
    if (auto priorities = set("LANGUAGE")) {
        std::string_view list = *priorities;
        while (!list.empty()) {
            auto colon = list.find(':');
            auto entry = list.substr(0, colon);
            if (auto tag = language_tag(entry)) return tag;
            if (colon == std::string_view::npos) break;
            list.remove_prefix(colon + 1);
        }
    }
    return language_tag(*locale);
}

}  // namespace platform
