// The hostname and port states of the URL parser on their own, entered with
// a state override: they read one component and stop where the full parser
// would go on to the next one.
#include <string>

#include "platform/url/url_detail.h"

namespace platform {

using namespace url_detail;

namespace {

std::string without_tab_or_newline(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (char c : in)
        if (c != '\t' && c != '\n' && c != '\r') out += c;
    return utf8_scrub(out);
}

}  // namespace

Result<std::string> url_parse_hostname(std::string_view input, std::string_view scheme) {
    const std::string in = without_tab_or_newline(input);
    if (scheme == "file") {
        // The file host state: "\" always ends the host, "localhost" is no host.
        const std::string buffer = in.substr(0, in.find_first_of("/\\?#"));
        if (buffer.empty()) return std::string();
        auto host = parse_host(buffer, false);
        if (!host) return host;
        if (*host == "localhost") host->clear();
        return host;
    }
    const bool special = is_special_scheme(scheme);
    bool inside_brackets = false;
    std::size_t end = 0;
    for (; end < in.size(); ++end) {
        const char c = in[end];
        if (c == ':' && !inside_brackets) return fail(std::string(kForbiddenHostCodePoint));
        if (c == '/' || c == '?' || c == '#' || (special && c == '\\')) break;
        if (c == '[') inside_brackets = true;
        if (c == ']') inside_brackets = false;
    }
    const std::string_view buffer = std::string_view(in).substr(0, end);
    if (special && buffer.empty()) return fail(std::string(kMissingHost));
    return parse_host(buffer, !special);
}

Result<std::optional<std::uint16_t>> url_parse_port(std::string_view input, std::string_view scheme) {
    const std::string in = without_tab_or_newline(input);
    std::uint32_t port = 0;
    std::size_t digits = 0;
    for (; digits < in.size() && is_ascii_digit(static_cast<unsigned char>(in[digits])); ++digits) {
        port = port * 10 + static_cast<std::uint32_t>(in[digits] - '0');
        if (port > 65535) return fail(std::string(kPortOutOfRange));
    }
    if (digits == 0) return fail(std::string(kInvalidPort));
    if (static_cast<int>(port) == default_port(scheme)) return std::optional<std::uint16_t>();
    return std::optional<std::uint16_t>(static_cast<std::uint16_t>(port));
}

}  // namespace platform
