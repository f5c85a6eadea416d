// The update service's fixed rules: the packaging marker and platform keys,
// endpoint variables, the manifest's reading rules and HTTP status texts.
#include <fmt/format.h>

#include <array>
#include <cstring>

#include "platform/updater.h"

namespace platform {
namespace {

// The marker is a fixed-size byte array that a packaging step patches in the
// executable: the prefix, a three-letter variant code, then NUL padding.
// Reading it through a volatile pointer keeps the compiler from folding the
// built-in value into the code.
constexpr std::string_view MARKER_PREFIX = "QUILLO-BUNDLE-KIND:";
// Room for the whole marker including its NUL padding; the reader stops at the first NUL or after
// this many bytes, so "QUILLO-BUNDLE-KIND:MSI" uses 22 of the 32.
constexpr std::size_t MARKER_SIZE = 32;

// Maps a three-letter variant code in the marker to the value sent as the bundle_type endpoint
// variable and to the suffix used in platform keys; in every current row the two are the same
// text.
struct KnownBundle {
    std::string_view code, value, installer;
};
constexpr std::array<KnownBundle, 5> KNOWN_BUNDLES = {{
    {"MSI", "msi", "msi"},
    {"NSS", "nsis", "nsis"},
    {"DEB", "deb", "deb"},
    {"RPM", "rpm", "rpm"},
    {"APP", "appimage", "appimage"},
}};
// Sent as the bundle type when the marker matches no known code, for example when the packaging
// step never patched it.
constexpr std::string_view UNKNOWN_BUNDLE = "unknown";

// Fixed platform identity, filled into the target and arch endpoint variables and joined as
// "windows-x86_64" to form the plain platform key.
constexpr std::string_view TARGET_OS = "windows";
constexpr std::string_view TARGET_ARCH = "x86_64";

// Accepts only an exact marker of prefix plus three letters, so "QUILLO-BUNDLE-KIND:DEB" finds the
// deb row while "QUILLO-BUNDLE-KIND:DEBX" or a marker with another prefix returns null.
const KnownBundle* find_bundle(std::string_view marker) {
    for (const auto& b : KNOWN_BUNDLES)
        if (marker.size() == MARKER_PREFIX.size() + 3 && marker.starts_with(MARKER_PREFIX) &&
            marker.substr(MARKER_PREFIX.size()) == b.code)
            return &b;
    return nullptr;
}

// ---- manifest reading ---------------------------------------------------
constexpr std::string_view ERR_MISSING_FIELD = "missing field `{}`";
constexpr std::string_view ERR_DUPLICATE_FIELD = "duplicate field `{}`";
constexpr std::string_view ERR_INVALID_TYPE = "invalid type: {}, expected {}";
constexpr std::string_view EXPECT_MANIFEST = "a release manifest object";
constexpr std::string_view EXPECT_STRING = "a string";
constexpr std::string_view EXPECT_MAP = "a map";
constexpr std::string_view EXPECT_ENTRY = "a platform entry object";

// Describes a JSON value for type errors and quotes scalars with their value: an integer 5 gives
// "integer `5`", while objects and arrays are named only as map and sequence.
std::string json_kind(const nlohmann::json& v) {
    switch (v.type()) {
        case nlohmann::json::value_t::null: return "null";
        case nlohmann::json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
        case nlohmann::json::value_t::string: return fmt::format("string \"{}\"", v.get_ref<const std::string&>());
        case nlohmann::json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
        case nlohmann::json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
        case nlohmann::json::value_t::number_float: return fmt::format("floating point `{}`", v.get<double>());
        case nlohmann::json::value_t::object: return "map";
        case nlohmann::json::value_t::array: return "sequence";
        default: return "value";
    }
}

// Builds messages such as "invalid type: integer `5`, expected a string" from the value actually
// found and the shape the reader wanted.
Error type_error(const nlohmann::json& v, std::string_view expected) {
    return Error{fmt::format(fmt::runtime(ERR_INVALID_TYPE), json_kind(v), expected)};
}

// A key whose value is null counts as absent, as for every optional field.
const nlohmann::json* field(const nlohmann::json& obj, std::string_view key) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return nullptr;
    return &*it;
}

// Absent and null both give an empty optional; any other value that is not a string is an error
// rather than being ignored.
Result<std::optional<std::string>> optional_string(const nlohmann::json& obj, std::string_view key) {
    const auto* v = field(obj, key);
    if (!v) return std::optional<std::string>{};
    if (!v->is_string()) return std::unexpected(type_error(*v, EXPECT_STRING));
    return std::optional<std::string>(v->get<std::string>());
}

// Only a string is passed to the URL parser, whose own error is returned unchanged when the text
// is not a valid URL.
Result<Url> url_field(const nlohmann::json& v) {
    if (!v.is_string()) return std::unexpected(type_error(v, EXPECT_STRING));
    return url_parse(v.get_ref<const std::string&>());
}

// Both fields are checked for presence before either type is checked, so errors come in this
// order: missing url, missing signature, bad url, non-string signature.
Result<ReleaseManifest::Entry> platform_entry(const nlohmann::json& v) {
    if (!v.is_object()) return std::unexpected(type_error(v, EXPECT_ENTRY));
    const auto* url = field(v, "url");
    if (!url) return fail(fmt::format(fmt::runtime(ERR_MISSING_FIELD), "url"));
    const auto* sig = field(v, "signature");
    if (!sig) return fail(fmt::format(fmt::runtime(ERR_MISSING_FIELD), "signature"));
    auto u = url_field(*url);
    if (!u) return std::unexpected(u.error());
    if (!sig->is_string()) return std::unexpected(type_error(*sig, EXPECT_STRING));
    return ReleaseManifest::Entry{std::move(*u), sig->get<std::string>()};
}

// ---- RFC 3339 -------------------------------------------------------------
constexpr std::string_view ERR_DATE_SHORT = "premature end of input";
constexpr std::string_view ERR_DATE_INVALID = "input contains invalid characters";
constexpr std::string_view ERR_DATE_RANGE = "input is out of range";
constexpr std::string_view ERR_DATE_TRAILING = "trailing input";

}  // namespace

// Copies the marker byte by byte through the volatile array so the patched bytes are read at run
// time; when the image is unpatched, the result is "QUILLO-BUNDLE-KIND:MSI".
std::string bundle_type_marker() {
    alignas(8) [[gnu::used, gnu::section(".rodata.bundle_kind")]] static const volatile char marker[MARKER_SIZE] =
        "QUILLO-BUNDLE-KIND:MSI";
    std::string text;
    for (std::size_t i = 0; i < MARKER_SIZE && marker[i] != '\0'; ++i) text.push_back(marker[i]);
    return text;
}

std::optional<std::string> bundle_installer_name(std::string_view marker) {
    if (const auto* b = find_bundle(marker)) return std::string(b->installer);
    return std::nullopt;
}

std::string bundle_type_value(std::string_view marker) {
    if (const auto* b = find_bundle(marker)) return std::string(b->value);
    return std::string(UNKNOWN_BUNDLE);
}

// Keys run from most to least specific, and manifest_entry_for tries them in that order: the MSI
// marker gives "windows-x86_64-msi" then "windows-x86_64", while an unknown marker gives only
// "windows-x86_64".
std::vector<std::string> platform_keys(std::string_view marker) {
    std::string plain = fmt::format("{}-{}", TARGET_OS, TARGET_ARCH);
    std::vector<std::string> keys;
    if (auto installer = bundle_installer_name(marker)) keys.push_back(fmt::format("{}-{}", plain, *installer));
    keys.push_back(std::move(plain));
    return keys;
}

// Fills the endpoint's template variables with the current version, target, arch and bundle type,
// then reparses the text so the returned URL is validated again.
Result<Url> endpoint_substitute(const Url& endpoint, std::string_view current_version, std::string_view bundle_type) {
    std::string version;
    // Control bytes, DEL, '+' and non-ASCII bytes are percent-encoded before the version enters
    // the URL, so "1.2.0+build" becomes "1.2.0%2Bbuild"; all other characters pass through
    // unchanged.
    for (unsigned char c : current_version) {
        if (c < 0x20 || c == 0x7F || c == '+' || c >= 0x80) version += fmt::format("%{:02X}", c);
        else version += static_cast<char>(c);
    }
    // Each variable appears twice because the URL's href may already hold the braces
    // percent-encoded as %7B and %7D; the encoded forms are replaced first, and both forms get the
    // same value.
    const std::pair<std::string_view, std::string_view> replacements[] = {
        {"%7B%7Bcurrent_version%7D%7D", version}, {"%7B%7Btarget%7D%7D", TARGET_OS},
        {"%7B%7Barch%7D%7D", TARGET_ARCH},        {"%7B%7Bbundle_type%7D%7D", bundle_type},
        {"{{current_version}}", version},         {"{{target}}", TARGET_OS},
        {"{{arch}}", TARGET_ARCH},                {"{{bundle_type}}", bundle_type},
    };
    std::string text = endpoint.href();
    // Each pattern replaces every non-overlapping occurrence, scanning left to right over the text
    // left by the previous pattern.
    for (auto [from, to] : replacements) {
        std::string out;
        std::size_t pos = 0;
        for (std::size_t hit; (hit = text.find(from, pos)) != std::string::npos; pos = hit + from.size())
            out.append(text, pos, hit - pos).append(to);
        out.append(text, pos);
        text = std::move(out);
    }
    return url_parse(text);
}

// Parses a date, then T, t or a space, then a time with an optional fraction, then Z or a numeric
// offset, and returns UTC seconds plus nanoseconds.
Result<UtcTime> rfc3339_parse(std::string_view s) {
    using namespace std::chrono;
    std::size_t i = 0;
    std::string_view err;
    // Each reader records the first problem and makes every later one a no-op.
    auto digits = [&](int n) {
        int v = 0;
        for (int k = 0; k < n && err.empty(); ++k, ++i) {
            if (i >= s.size()) err = ERR_DATE_SHORT;
            else if (s[i] < '0' || s[i] > '9') err = ERR_DATE_INVALID;
            else v = v * 10 + (s[i] - '0');
        }
        return v;
    };
    // Returns the matched character, or NUL once any error is recorded, which lets the zone test
    // below tell Z from an offset without inspecting err.
    auto expect = [&](std::string_view allowed) {
        if (!err.empty()) return '\0';
        if (i >= s.size()) err = ERR_DATE_SHORT;
        else if (allowed.find(s[i]) == std::string_view::npos) err = ERR_DATE_INVALID;
        else return s[i++];
        return '\0';
    };
    int year = digits(4);
    expect("-");
    int month = digits(2);
    expect("-");
    int day = digits(2);
    expect("Tt ");
    int hour = digits(2);
    expect(":");
    int minute = digits(2);
    expect(":");
    int second = digits(2);
    // The fraction is kept in nanoseconds: the first digit is weighted 100000000, so ".5" gives
    // 500000000 and ".123" gives 123000000.
    std::uint32_t frac = 0;
    if (err.empty() && i < s.size() && s[i] == '.') {
        ++i;
        std::size_t start = i;
        std::uint32_t scale = 100000000;  // digits past the ninth count for nothing
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, scale /= 10)
            frac += static_cast<std::uint32_t>(s[i] - '0') * scale;
        // A dot followed by no digit is an error: premature end if the text stops there, invalid
        // characters otherwise.
        if (i == start) err = i >= s.size() ? ERR_DATE_SHORT : ERR_DATE_INVALID;
    }
    int offset_minutes = 0;
    // A zone is required, so text that ends after the seconds or the fraction fails with premature
    // end of input.
    char zone = expect("Zz+-");
    if (zone == '+' || zone == '-') {
        int oh = digits(2);
        expect(":");
        int om = digits(2);
        // Offset hours must be 0 to 23 and minutes 0 to 59; a "-" offset is stored negative, so
        // "+05:30" gives 330 and "-05:30" gives -330, which is subtracted below to reach UTC.
        if (err.empty() && (oh > 23 || om > 59)) err = ERR_DATE_RANGE;
        offset_minutes = (oh * 60 + om) * (zone == '-' ? -1 : 1);
    }
    if (err.empty() && i != s.size()) err = ERR_DATE_TRAILING;
    year_month_day ymd{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                       std::chrono::day(static_cast<unsigned>(day))};
    // Range checks wait until all text is read, so a syntax error is reported first; a second of
    // 60 is allowed, and ymd.ok() rejects a day past the month's end.
    if (err.empty() && (!ymd.ok() || hour > 23 || minute > 59 || second > 60)) err = ERR_DATE_RANGE;
    if (!err.empty()) return fail(std::string(err));
    // Counted in seconds, the years 0000 to 9999 and any offset stay far
    // inside the range. A leap second is folded into the next second's start.
    sys_seconds at = sys_days(ymd) + hours(hour) + minutes(minute) + seconds(second) - minutes(offset_minutes);
    return UtcTime{at, frac};
}

// Turns parsed JSON into a ReleaseManifest holding either a platforms map of entries or a single
// top-level url and signature kept as the fallback entry.
Result<ReleaseManifest> manifest_interpret(const nlohmann::json& value) {
    if (!value.is_object()) return std::unexpected(type_error(value, EXPECT_MANIFEST));
    ReleaseManifest m;
    const auto* version = field(value, "version");
    const auto* name = field(value, "name");
    // "name" is an alias for "version"; when both are non-null, the error reports a duplicate
    // version field.
    if (version && name) return fail(fmt::format(fmt::runtime(ERR_DUPLICATE_FIELD), "version"));
    if (!version) version = name;
    if (!version) return fail(fmt::format(fmt::runtime(ERR_MISSING_FIELD), "version"));
    if (!version->is_string()) return std::unexpected(type_error(*version, EXPECT_STRING));
    std::string_view vtext = version->get_ref<const std::string&>();
    while (vtext.starts_with('v')) vtext.remove_prefix(1);
    auto parsed = version_parse(vtext);
    if (!parsed) return std::unexpected(parsed.error());
    m.version = std::move(*parsed);

    auto notes = optional_string(value, "notes");
    if (!notes) return std::unexpected(notes.error());
    m.notes = std::move(*notes);

    auto date = optional_string(value, "pub_date");
    if (!date) return std::unexpected(date.error());
    if (*date) {
        auto t = rfc3339_parse(**date);
        // The date parser's message is wrapped so that the error names the pub_date field.
        if (!t) return fail(fmt::format(fmt::runtime(ERR_PUB_DATE), t.error().text));
        m.pub_date = *t;
    }

    // With a non-null platforms value, the top-level url and signature are never read and fallback
    // stays empty; entries keep the document's order, and the first bad entry fails the whole
    // manifest.
    if (const auto* platforms = field(value, "platforms")) {
        if (!platforms->is_object()) return std::unexpected(type_error(*platforms, EXPECT_MAP));
        std::vector<std::pair<std::string, ReleaseManifest::Entry>> entries;
        for (const auto& [key, entry] : platforms->items()) {
            auto e = platform_entry(entry);
            if (!e) return std::unexpected(e.error());
            entries.emplace_back(key, std::move(*e));
        }
        m.platforms = std::move(entries);
        return m;
    }
    // Without platforms, url and signature are required at the top level; url is fully validated
    // before signature's presence is checked.
    const auto* url = field(value, "url");
    if (!url) return fail(std::string(ERR_NO_URL));
    auto u = url_field(*url);
    if (!u) return std::unexpected(u.error());
    const auto* sig = field(value, "signature");
    if (!sig) return fail(std::string(ERR_NO_SIGNATURE));
    if (!sig->is_string()) return std::unexpected(type_error(*sig, EXPECT_STRING));
    m.fallback = ReleaseManifest::Entry{std::move(*u), sig->get<std::string>()};
    return m;
}

// Relies on manifest_interpret having set fallback whenever platforms is absent. The order of keys
// decides, not the map's order, so the first key with any match wins.
Result<ReleaseManifest::Entry> manifest_entry_for(const ReleaseManifest& m, const std::vector<std::string>& keys) {
    if (!m.platforms) return *m.fallback;
    for (const auto& key : keys)
        for (const auto& [k, entry] : *m.platforms)
            if (k == key) return entry;
    // When nothing matches, the error lists every key tried, as ["windows-x86_64-msi",
    // "windows-x86_64"].
    std::string list = "[";
    for (std::size_t i = 0; i < keys.size(); ++i) list += fmt::format("{}\"{}\"", i ? ", " : "", keys[i]);
    list += "]";
    return fail(fmt::format(fmt::runtime(ERR_NO_PLATFORM), list));
}

// Finds the reason phrase by linear search, so 404 gives "404 Not Found" and an unlisted 299 gives
// "299 <unknown status code>".
std::string http_status_text(long code) {
    static constexpr std::pair<long, std::string_view> reasons[] = {
        {100, "Continue"}, {101, "Switching Protocols"}, {102, "Processing"}, {103, "Early Hints"},
        {200, "OK"}, {201, "Created"}, {202, "Accepted"}, {203, "Non Authoritative Information"},
        {204, "No Content"}, {205, "Reset Content"}, {206, "Partial Content"}, {207, "Multi-Status"},
        {208, "Already Reported"}, {226, "IM Used"}, {300, "Multiple Choices"}, {301, "Moved Permanently"},
        {302, "Found"}, {303, "See Other"}, {304, "Not Modified"}, {305, "Use Proxy"},
        {307, "Temporary Redirect"}, {308, "Permanent Redirect"}, {400, "Bad Request"},
        {401, "Unauthorized"}, {402, "Payment Required"}, {403, "Forbidden"}, {404, "Not Found"},
        {405, "Method Not Allowed"}, {406, "Not Acceptable"}, {407, "Proxy Authentication Required"},
        {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"}, {411, "Length Required"},
        {412, "Precondition Failed"}, {413, "Payload Too Large"}, {414, "URI Too Long"},
        {415, "Unsupported Media Type"}, {416, "Range Not Satisfiable"}, {417, "Expectation Failed"},
        {418, "I'm a teapot"}, {421, "Misdirected Request"}, {422, "Unprocessable Entity"}, {423, "Locked"},
        {424, "Failed Dependency"}, {425, "Too Early"}, {426, "Upgrade Required"}, {428, "Precondition Required"},
        {429, "Too Many Requests"}, {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"}, {500, "Internal Server Error"}, {501, "Not Implemented"},
        {502, "Bad Gateway"}, {503, "Service Unavailable"}, {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"}, {506, "Variant Also Negotiates"}, {507, "Insufficient Storage"},
        {508, "Loop Detected"}, {510, "Not Extended"}, {511, "Network Authentication Required"},
    };
    for (auto [c, reason] : reasons)
        if (c == code) return fmt::format("{} {}", code, reason);
    return fmt::format("{} <unknown status code>", code);
}

}  // namespace platform
