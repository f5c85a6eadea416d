// Reading calls: a request to the IPC origin and a web message's envelope.
#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "platform/bridge.h"

namespace platform::bridge {

namespace {

bool iequals(std::string_view a, std::string_view b) {
    // Only ASCII letters are folded; any other byte must match exactly.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// A header value counts as text when it holds only tab and visible ASCII.
bool is_text(std::string_view value) {
    // Controls other than tab, DEL and every non-ASCII byte make a value non-text.
    return std::ranges::all_of(value, [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u == '\t' || (u >= 0x20 && u <= 0x7e);
    });
}

std::optional<std::uint32_t> parse_u32(std::string_view text) {
    // The digit check rejects "+1", "-1" and spaces before from_chars runs. from_chars then
    // rejects overflow such as "4294967296", while "007" reads as 7.
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool is_token_char(char c) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7f) return false;
    // Token characters are visible ASCII minus the HTTP separators listed here.
    return std::string_view("()<>@,;:\\\"/[]?={}").find(c) == std::string_view::npos;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A header that must be present and text.
Result<std::string_view> text_header(const HeaderMap& headers, std::string_view name) {
    // A missing header and a non-text one give different errors naming the header.
    auto value = header_get(headers, name);
    if (!value) return fail(fmt::format(fmt::runtime(MISSING_HEADER), name));
    if (!is_text(*value)) return fail(fmt::format(fmt::runtime(HEADER_NOT_STRING), name));
    return *value;
}

Result<std::uint32_t> id_header(const HeaderMap& headers, std::string_view name) {
    auto value = text_header(headers, name);
    if (!value) return std::unexpected(value.error());
    auto id = parse_u32(*value);
    if (!id) return fail(fmt::format(fmt::runtime(HEADER_NOT_NUMERIC), name));
    return *id;
}

// The path of an address the engine has made canonical: what follows the
// authority, up to the query. None where parsing could change it: dot
// segments (maybe percent-encoded), backslashes, control characters, no path.
std::optional<std::string_view> canonical_path(std::string_view url) {
    auto authority = url.find("://");
    if (authority == std::string_view::npos) return std::nullopt;
    // The first of '/', '?' or '#' after the authority decides: '?' or '#' there means the address
    // has no path.
    auto start = url.find_first_of("/?#", authority + 3);
    if (start == std::string_view::npos || url[start] != '/') return std::nullopt;
    std::string_view path = url.substr(start);
    path = path.substr(0, path.find_first_of("?#"));
    bool rewritten = std::ranges::any_of(path, [](char c) { return c == '\\' || (unsigned char)c < 0x20 || c == 0x7f; }) ||
                     path.find("/.") != std::string_view::npos || path.find("%2e") != std::string_view::npos ||
                     path.find("%2E") != std::string_view::npos;
    if (rewritten) return std::nullopt;
    return path;
}

// The raw path is used when it is already canonical. Otherwise the parsed pathname is used, or the
// whole text if parsing fails. Then one leading slash is dropped and the rest percent-decoded, so
// "/plugin%3Afs%7Cread" becomes "plugin:fs|read".
std::string command_of(std::string_view url) {
    // `parsed` is declared out here because `path` may view into its pathname, which must live
    // until the decode.
    std::optional<Url> parsed;
    auto path = canonical_path(url);
    if (!path) {
        if (auto address = url_parse(url)) parsed = std::move(*address);
        path = parsed ? parsed->pathname() : url;
    }
    if (path->starts_with('/')) path->remove_prefix(1);
    return url_percent_decode(*path);
}

}  // namespace

}  // namespace platform::bridge

namespace platform {

// The first header whose name matches case-insensitively wins. The view points into `headers` and
// is valid only while they live.
std::optional<std::string_view> header_get(const HeaderMap& headers, std::string_view name) {
    for (const HttpHeader& h : headers)
        if (bridge::iequals(h.name, name)) return std::string_view(h.value);
    return std::nullopt;
}

}  // namespace platform

namespace platform::bridge {

std::optional<std::string> media_type_essence(std::string_view text) {
    // What the bridge's sender sends, as it is.
    if (text == JSON_TYPE || text == OCTET_STREAM) return std::string(text);
    text = trim(text);
    auto slash = text.find('/');
    // A missing slash or an empty type such as "/json" is rejected.
    if (slash == std::string_view::npos || slash == 0) return std::nullopt;
    std::string_view type = text.substr(0, slash);
    std::string_view rest = text.substr(slash + 1);
    auto semicolon = rest.find(';');
    std::string_view subtype = trim(rest.substr(0, semicolon));
    // "Application/JSON; charset=utf-8" passes with essence "application/json"; "text/ html"
    // passes after trimming, and "text/ht ml" fails.
    if (subtype.empty() || !std::ranges::all_of(type, is_token_char) || !std::ranges::all_of(subtype, is_token_char))
        return std::nullopt;
    // Parameters: name "=" (token | quoted-string), separated by ";".
    while (semicolon != std::string_view::npos) {
        rest = rest.substr(semicolon + 1);
        semicolon = rest.find(';');
        std::string_view param = trim(rest.substr(0, semicolon));
        // Empty parameters, as in "a/b;;c=d", are skipped rather than rejected.
        if (param.empty()) continue;
        auto eq = param.find('=');
        if (eq == std::string_view::npos || eq == 0) return std::nullopt;
        std::string_view name = param.substr(0, eq), value = param.substr(eq + 1);
        if (!std::ranges::all_of(name, is_token_char) || value.empty()) return std::nullopt;
        if (value.front() == '"') {
            // A quoted value is checked only for its opening and closing quote: `x="a b"` passes.
            if (value.size() < 2 || value.back() != '"') return std::nullopt;
        } else if (!std::ranges::all_of(value, is_token_char)) {
            return std::nullopt;
        }
    }
    std::string essence = fmt::format("{}/{}", type, subtype);
    // Adding 32 lowers ASCII capitals; the parameters are not part of the essence.
    std::ranges::transform(essence, essence.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
    return essence;
}

const std::optional<Url>& AddressMemo::parse(std::string_view text) {
    // Parsing happens again only when there is no cached address or the text differs. A failed
    // parse clears the text, so the same text is tried again next time.
    if (!url_ || text_ != text) {
        auto parsed = url_parse(text);
        url_ = parsed ? std::optional<Url>(std::move(*parsed)) : std::nullopt;
        text_ = url_ ? std::string(text) : std::string();
    }
    return url_;
}

Result<CallHead> parse_bridge_head(std::string_view url, HeaderMap headers, AddressMemo& origins) {
    CallHead head;
    BridgeRequest& request = head.request;
    request.command = command_of(url);

    head.content_type = std::string(OCTET_STREAM);
    // A missing or non-text Content-Type leaves the octet-stream default instead of failing; an
    // unparsable text one fails.
    if (auto value = header_get(headers, CONTENT_TYPE_HEADER); value && is_text(*value)) {
        auto essence = media_type_essence(*value);
        if (!essence) return fail(std::string(UNKNOWN_CONTENT_TYPE));
        head.content_type = std::move(*essence);
    }

    auto key = text_header(headers, KEY_HEADER);
    if (!key) return std::unexpected(key.error());
    request.key = std::string(*key);

    auto origin = text_header(headers, ORIGIN_HEADER);
    if (!origin) return std::unexpected(origin.error());
    // The memo's address is copied into the request, so reusing the memo later does not change it.
    const auto& page = origins.parse(*origin);
    if (!page) return fail(std::string(ORIGIN_NOT_URL));
    request.page = *page;

    auto callback = id_header(headers, CALLBACK_HEADER);
    if (!callback) return std::unexpected(callback.error());
    request.callback = *callback;
    auto error = id_header(headers, ERROR_HEADER);
    if (!error) return std::unexpected(error.error());
    request.error = *error;

    // Unsupported types are refused only after the key, origin and both id headers have been
    // checked, so those errors are reported first.
    if (head.content_type != OCTET_STREAM && head.content_type != JSON_TYPE)
        return fail(fmt::format(fmt::runtime(CONTENT_TYPE_NOT_IMPLEMENTED), head.content_type));
    // The headers stay with the request; channel_fetch reads CHANNEL_ID_HEADER from them.
    request.headers = std::move(headers);
    return head;
}

Result<Body> parse_bridge_body(std::string_view content_type, Bytes body) {
    // The size is checked before anything is parsed. Only JSON is parsed; every other type stays
    // raw bytes.
    if (body.size() > MAX_CALL_BYTES) return fail(call_too_large());
    if (content_type != JSON_TYPE) return Body(std::move(body));
    // An empty JSON body counts as an empty object rather than a parse error.
    if (body.empty()) return Body(Json::object());
    auto value = parse_json(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    if (!value) return std::unexpected(value.error());
    return Body(std::move(*value));
}

Result<BridgeRequest> parse_bridge_request(const IpcHttpRequest& http) {
    // A fresh memo per request means nothing is cached across calls made this way.
    AddressMemo origins;
    auto head = parse_bridge_head(http.url, http.headers, origins);
    if (!head) return std::unexpected(head.error());
    auto body = parse_bridge_body(head->content_type, http.body);
    if (!body) return std::unexpected(body.error());
    head->request.body = std::move(*body);
    return std::move(head->request);
}

std::string call_too_large() { return fmt::format(fmt::runtime(CALL_TOO_LARGE), MAX_CALL_BYTES); }

Result<BridgeRequest> read_web_message_envelope(std::string_view text, const Url& page) {
    // The text length is checked before any parsing, as with request bodies.
    if (text.size() > MAX_CALL_BYTES) return fail(call_too_large());
    auto parsed = parse_json(text);
    if (!parsed) return std::unexpected(parsed.error());
    const Json& envelope = *parsed;
    if (!envelope.is_object()) return fail(std::string(ENVELOPE_NOT_OBJECT));

    auto member = [&](std::string_view name) -> Result<const Json*> {
        auto it = envelope.find(name);
        if (it == envelope.end()) return fail(fmt::format(fmt::runtime(ENVELOPE_MISSING_FIELD), name));
        return &*it;
    };
    auto bad = [](std::string_view name, std::string_view expected) {
        return fail(fmt::format(fmt::runtime(ENVELOPE_BAD_FIELD), name, expected));
    };
    auto id = [&](std::string_view name) -> Result<std::uint32_t> {
        auto value = member(name);
        if (!value) return std::unexpected(value.error());
        const Json& v = **value;
        // Only unsigned JSON integers up to 0xffffffff pass: 5 is accepted, while -1, 1.5 and
        // 4294967296 are rejected.
        if (!v.is_number_unsigned() || v.get<std::uint64_t>() > 0xffffffffu)
            return bad(name, "an unsigned 32-bit number");
        return static_cast<std::uint32_t>(v.get<std::uint64_t>());
    };
    auto text_member = [&](std::string_view name) -> Result<std::string> {
        auto value = member(name);
        if (!value) return std::unexpected(value.error());
        if (!(*value)->is_string()) return bad(name, "a string");
        return (*value)->get<std::string>();
    };

    BridgeRequest request;
    request.page = page;
    auto cmd = text_member("cmd");
    if (!cmd) return std::unexpected(cmd.error());
    request.command = std::move(*cmd);
    auto callback = id("callback");
    if (!callback) return std::unexpected(callback.error());
    request.callback = *callback;
    auto error = id("error");
    if (!error) return std::unexpected(error.error());
    request.error = *error;
    auto payload = member("payload");
    if (!payload) return std::unexpected(payload.error());
    // The payload may be any JSON value, null included, and is copied as it is.
    request.body = **payload;

    // Null options or null headers count the same as absent ones.
    if (auto options = envelope.find("options"); options != envelope.end() && !options->is_null()) {
        if (!options->is_object()) return bad("options", "an object");
        if (auto headers = options->find("headers"); headers != options->end() && !headers->is_null()) {
            if (!headers->is_object()) return bad("headers", "an object of strings");
            // Every header value must be a string. Names are taken without checks, in the JSON
            // object's iteration order.
            for (const auto& [name, value] : headers->items()) {
                if (!value.is_string()) return bad("headers", "an object of strings");
                request.headers.push_back({name, value.get<std::string>()});
            }
        }
        // When present, the flag must be a real boolean; null is rejected.
        if (auto blocked = options->find("customProtocolIpcBlocked"); blocked != options->end()) {
            if (!blocked->is_boolean()) return bad("customProtocolIpcBlocked", "a boolean");
            request.blocked = blocked->get<bool>();
        }
    }
    // The key is read last, so errors in other members are reported before a missing or non-string
    // key.
    auto key = text_member(KEY_FIELD);
    if (!key) return std::unexpected(key.error());
    request.key = std::move(*key);
    return request;
}

}  // namespace platform::bridge
