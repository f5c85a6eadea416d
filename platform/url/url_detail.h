// Internals shared by the URL parser's files: the parse failure texts, the
// percent-encode sets and the host parser.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/url.h"

namespace platform::url_detail {

// Parse failure texts.
inline constexpr std::string_view kMissingScheme = "invalid URL: missing scheme";
inline constexpr std::string_view kMissingHost = "invalid URL: missing host";
inline constexpr std::string_view kInvalidPort = "invalid URL: invalid port";
inline constexpr std::string_view kPortOutOfRange = "invalid URL: port out of range";
inline constexpr std::string_view kForbiddenHostCodePoint = "invalid URL: forbidden host code point";
inline constexpr std::string_view kForbiddenDomainCodePoint = "invalid URL: forbidden domain code point";
inline constexpr std::string_view kInvalidDomain = "invalid URL: invalid domain name";
inline constexpr std::string_view kUnclosedIpv6 = "invalid URL: unclosed IPv6 address";
inline constexpr std::string_view kInvalidIpv6 = "invalid URL: invalid IPv6 address";
inline constexpr std::string_view kInvalidIpv4 = "invalid URL: invalid IPv4 address";
inline constexpr std::string_view kTooLong = "invalid URL: longer than 2 MiB";
inline constexpr std::string_view kLongBidiDomain = "invalid URL: right-to-left domain name longer than 4096 bytes";
// The longest URL text taken, as mainstream browser engines bound it. Offsets
// are 32-bit, and a byte of input can grow to nine in the text form (an
// ill-formed byte becomes U+FFFD, percent-encoded): far inside.
inline constexpr std::size_t kMaxInput = std::size_t{2} << 20;

// A percent-encode set: the bytes below 0x20 and above 0x7E always belong to
// it; `extra` lists the printable ASCII bytes that also do.
struct EncodeSet {
    bool table[128];
    constexpr explicit EncodeSet(std::string_view extra) : table{} {
        for (int c = 0; c < 128; ++c) table[c] = c < 0x20 || c == 0x7f;
        for (char c : extra) table[static_cast<unsigned char>(c)] = true;
    }
    constexpr bool contains(unsigned char c) const { return c >= 0x80 || table[c]; }
};

inline constexpr EncodeSet kC0ControlSet{""};
inline constexpr EncodeSet kFragmentSet{" \"<>`"};
inline constexpr EncodeSet kQuerySet{" \"#<>"};
inline constexpr EncodeSet kSpecialQuerySet{" \"#<>'"};
inline constexpr EncodeSet kPathSet{" \"#<>?^`{}"};
inline constexpr EncodeSet kUserinfoSet{" \"#<>?^`{}/:;=@[\\]|"};

// Appends `c` to `out`, percent-encoded when it belongs to `set`.
inline void encode_byte(std::string& out, unsigned char c, const EncodeSet& set) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    if (set.contains(c)) {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
    } else {
        out += static_cast<char>(c);
    }
}

inline void encode_append(std::string& out, std::string_view s, const EncodeSet& set) {
    for (char c : s) encode_byte(out, static_cast<unsigned char>(c), set);
}

inline bool is_ascii_alpha(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline bool is_ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_hex(unsigned char c) { return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
inline int hex_value(unsigned char c) { return is_ascii_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }
inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Percent-decodes bytes: "%" and two hex digits becomes that byte.
std::string percent_decode(std::string_view s);

// Replaces every ill-formed UTF-8 sequence with U+FFFD (as a decoder
// without BOM handling does), so every later step sees scalar values.
std::string utf8_scrub(std::string_view s);

// The host parser. Returns the host's serialisation: a domain, an IPv4
// address in dotted form, an IPv6 address in brackets, an opaque host, or
// the empty host.
Result<std::string> parse_host(std::string_view input, bool is_opaque);

// The default port of a special scheme, or -1.
int default_port(std::string_view scheme);
bool is_special_scheme(std::string_view scheme);

}  // namespace platform::url_detail

namespace platform {

// The URL record the parser builds.
struct Url::Parts {
    std::string scheme;
    std::string username;
    std::string password;
    std::optional<std::string> host;
    std::int32_t port = -1;
    std::vector<std::string> path;  // the segments, when the path is not opaque
    std::string opaque_path;
    bool has_opaque_path = false;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

}  // namespace platform
