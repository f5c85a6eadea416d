// The host parser: domains (through IDNA), IPv4 in all its legacy forms,
// IPv6 and opaque hosts, and their serialisations.
#include <array>
#include <cstdlib>
#include <cstdint>
#include <optional>
#include <utility>

#include <unicode/uchar.h>
#include <unicode/uidna.h>
#include <unicode/utf8.h>

#include "platform/text.h"
#include "platform/url/url_detail.h"

namespace platform::url_detail {

namespace {

// Bytes that no host may contain, opaque or not; parse_host checks opaque hosts against this set
// before encoding them.
bool is_forbidden_host_code_point(unsigned char c) {
    switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<':
    case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
        return true;
    default:
        return false;
    }
}

// Domains also refuse every C0 control, '%' and DEL. This is checked on the ASCII result, so a
// percent-encoded byte that decodes to one of these is refused too.
bool is_forbidden_domain_code_point(unsigned char c) {
    return is_forbidden_host_code_point(c) || c < 0x20 || c == '%' || c == 0x7f;
}

// --- IPv4 -------------------------------------------------------------------

// Parses one part of an IPv4 address: decimal, "0x" hexadecimal or "0"
// octal. Values above 2^32 are clamped, which keeps them out of range.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
    // An empty part is not a number. A bare "0x" is allowed, though: after the prefix is removed
    // the loop does nothing and the value is 0.
    if (s.empty()) return std::nullopt;
    int radix = 10;
    // The prefix decides the radix. "0x1F" is hexadecimal 31 and "017" is octal 15. A lone "0"
    // stays decimal, and "08" fails because '8' is not an octal digit.
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        radix = 16;
    } else if (s.size() >= 2 && s[0] == '0') {
        s.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        int digit;
        if (radix == 16 && is_ascii_hex(c)) digit = hex_value(c);
        else if (radix != 16 && c >= '0' && c < '0' + radix) digit = c - '0';
        else return std::nullopt;
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
        // Clamping to 2^33 stays above the largest bound parse_ipv4 accepts (2^32), so a clamped
        // value still fails there. It also keeps value * 16 + 15 far from uint64 overflow for any
        // input length.
        if (value > (std::uint64_t{1} << 33)) value = std::uint64_t{1} << 33;
    }
    return value;
}

// Splits on every dot and always returns at least one view: "" gives [""] and "a." gives ["a",
// ""]. The views point into s.
std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    for (;;) {
        auto dot = s.find('.');
        parts.push_back(s.substr(0, dot));
        if (dot == std::string_view::npos) return parts;
        s.remove_prefix(dot + 1);
    }
}

bool ends_in_a_number(std::string_view s) {
    auto parts = split_dots(s);
    // One trailing empty label is ignored, so "1.2.3.4." still ends in a number. A name that is
    // only "" never does.
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    std::string_view last = parts.back();
    if (!last.empty()) {
        bool digits = true;
        for (char c : last) digits = digits && is_ascii_digit(static_cast<unsigned char>(c));
        if (digits) return true;
    }
    // A last label that is not all digits counts only if it parses as an IPv4 part. "foo.0x1f" and
    // "foo.0x" both count, so such a host must then be a valid IPv4 address.
    return parse_ipv4_number(last).has_value();
}

Result<std::uint32_t> parse_ipv4(std::string_view s) {
    auto parts = split_dots(s);
    // At most one trailing dot is dropped. An empty part elsewhere, as in "1..2", fails when it is
    // parsed.
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return fail(std::string(kInvalidIpv4));
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto n = parse_ipv4_number(part);
        if (!n) return fail(std::string(kInvalidIpv4));
        numbers.push_back(*n);
    }
    // Every part but the last must fit in one byte.
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return fail(std::string(kInvalidIpv4));
    // The last part fills all the bytes the earlier parts left. With one part it must be below
    // 2^32, with two below 2^24, and with four below 2^8.
    if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) return fail(std::string(kInvalidIpv4));
    std::uint64_t ipv4 = numbers.back();
    // Earlier parts go into the high bytes in order. For example, "0x7f.1" gives 127 << 24 plus 1,
    // printed as 127.0.0.1.
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
    return static_cast<std::uint32_t>(ipv4);
}

// Prints dotted decimal, with the most significant byte first.
std::string serialize_ipv4(std::uint32_t a) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((a >> shift) & 0xff);
        if (shift) out += '.';
    }
    return out;
}

// --- IPv6 -------------------------------------------------------------------

using Ipv6 = std::array<std::uint16_t, 8>;

// Reads the text between the brackets into eight 16-bit pieces. compress records the piece index
// where "::" stood, and -1 means none.
Result<Ipv6> parse_ipv6(std::string_view in) {
    Ipv6 address{};
    int piece_index = 0;
    int compress = -1;
    std::size_t p = 0;
    const std::size_t n = in.size();
    // at() returns -1 past the end, so every lookahead can test for the end without a separate
    // bounds check.
    auto at = [&](std::size_t i) -> int { return i < n ? static_cast<unsigned char>(in[i]) : -1; };
    auto bad = [] { return fail(std::string(kInvalidIpv6)); };

    if (at(p) == ':') {
        if (at(p + 1) != ':') return bad();
        p += 2;
        // A leading "::" must be two colons. A single leading ':' fails.
        compress = ++piece_index;
    }
    while (at(p) != -1) {
        // A ninth piece, or anything else after eight pieces, fails.
        if (piece_index == 8) return bad();
        if (at(p) == ':') {
            if (compress != -1) return bad();
            ++p;
            compress = ++piece_index;
            continue;
        }
        int value = 0, length = 0;
        // A piece has at most four hex digits. A fifth digit ends the piece, and since it is
        // neither '.', ':' nor the end, the branch below fails.
        while (length < 4 && at(p) != -1 && is_ascii_hex(static_cast<unsigned char>(at(p)))) {
            value = value * 16 + hex_value(static_cast<unsigned char>(at(p)));
            ++p;
            ++length;
        }
        // A '.' means the digits just read start an embedded IPv4 address. The parser rewinds over
        // them and reads them again as decimal.
        if (at(p) == '.') {
            if (length == 0) return bad();
            p -= static_cast<std::size_t>(length);
            // The embedded address needs two free pieces, so it must start at index 6 or earlier.
            if (piece_index > 6) return bad();
            int numbers_seen = 0;
            while (at(p) != -1) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4) ++p;
                    else return bad();
                }
                if (at(p) == -1 || !is_ascii_digit(static_cast<unsigned char>(at(p)))) return bad();
                while (at(p) != -1 && is_ascii_digit(static_cast<unsigned char>(at(p)))) {
                    int number = at(p) - '0';
                    // A leading zero followed by more digits, as in "01", fails. A single "0" is
                    // accepted.
                    if (ipv4_piece == -1) ipv4_piece = number;
                    else if (ipv4_piece == 0) return bad();
                    else ipv4_piece = ipv4_piece * 10 + number;
                    if (ipv4_piece > 255) return bad();
                    ++p;
                }
                address[static_cast<std::size_t>(piece_index)] =
                    static_cast<std::uint16_t>(address[static_cast<std::size_t>(piece_index)] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
            }
            if (numbers_seen != 4) return bad();
            // The embedded address must be the last thing in the input. Its pieces are already
            // stored, so the store below is skipped.
            break;
        } else if (at(p) == ':') {
            // A ':' that separates pieces must be followed by more text. "1:" fails.
            ++p;
            if (at(p) == -1) return bad();
        } else if (at(p) != -1) {
            return bad();
        }
        address[static_cast<std::size_t>(piece_index)] = static_cast<std::uint16_t>(value);
        ++piece_index;
    }
    if (compress != -1) {
        // Moves the pieces written after "::" to the end of the array. For "1::2", the 2 sits at
        // index 2 with compress 2; one swap moves it to index 7, leaving 1:0:0:0:0:0:0:2.
        int swaps = piece_index - compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[static_cast<std::size_t>(piece_index)],
                      address[static_cast<std::size_t>(compress + swaps - 1)]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        return bad();
    }
    return address;
}

std::string serialize_ipv6(const Ipv6& a) {
    // The first longest run of two or more zero pieces is compressed.
    int best = -1, best_len = 1;
    // Finds the zero runs. best_len starts at 1, so a single zero is never compressed, and the
    // strict '>' keeps the first of two equally long runs.
    for (int i = 0; i < 8;) {
        if (a[static_cast<std::size_t>(i)] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && a[static_cast<std::size_t>(j)] == 0) ++j;
        if (j - i > best_len) {
            best = i;
            best_len = j - i;
        }
        i = j;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "[";
    // ignore0 skips the rest of the compressed run. It is cleared at the first non-zero piece
    // after the run.
    bool ignore0 = false;
    for (int i = 0; i < 8; ++i) {
        if (ignore0 && a[static_cast<std::size_t>(i)] == 0) continue;
        ignore0 = false;
        if (i == best) {
            // A run not at the start already follows the ':' written after the previous piece, so
            // one more ':' makes "::". [1,0,0,0,0,0,0,0] prints as "[1::]".
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        std::uint16_t v = a[static_cast<std::size_t>(i)];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            int d = (v >> shift) & 15;
            // Hex digits are written in lower case without leading zeros. shift == 0 forces at
            // least one digit, so a zero piece prints as "0".
            if (d || started || shift == 0) {
                out += kHex[d];
                started = true;
            }
        }
        if (i != 7) out += ':';
    }
    out += ']';
    return out;
}

// --- Domains ----------------------------------------------------------------

bool is_ascii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Finds any label starting with "xn--" in any case. Such ASCII names must still go through IDNA,
// so their Punycode gets decoded and checked.
bool has_punycode_label(std::string_view s) {
    for (auto label : split_dots(s))
        if (label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' && label[2] == '-' &&
            label[3] == '-')
            return true;
    return false;
}

// UTS 46 processing as URLs use it: non-transitional, with the bidi and
// joiner checks, without the STD3 rules, the hyphen checks or the DNS
// length limits.
const UIDNA* uts46() {
    // The converter is opened once. If ICU refuses to open it, the result is nullptr and every
    // domain that needs IDNA is refused.
    static const UIDNA* const idna = [] {
        UErrorCode err = U_ZERO_ERROR;
        UIDNA* p = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &err);
        return U_SUCCESS(err) ? p : nullptr;
    }();
    return idna;
}

// Any error bit outside this mask refuses the name, for example a bidi, joiner,
// disallowed-character or Punycode error.
constexpr std::uint32_t kIgnoredIdnaErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                             UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                             UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

using IdnaConversion = int32_t (*)(const UIDNA*, const char*, int32_t, char*, int32_t, UIDNAInfo*, UErrorCode*);

// One UTS 46 conversion of a whole name (ToASCII or ToUnicode) with the
// errors it found; none when the call itself failed.
std::optional<std::pair<std::string, std::uint32_t>> idna_convert(IdnaConversion convert, std::string_view name) {
    const UIDNA* idna = uts46();
    // A name above INT32_MAX / 4 bytes is refused without calling ICU.
    if (!idna || name.size() > static_cast<std::size_t>(INT32_MAX / 4)) return std::nullopt;
    // The first buffer guesses four output bytes per input byte. On U_BUFFER_OVERFLOW_ERROR, ICU
    // returns the length it needs, and the loop resizes to that and converts again.
    std::string out(name.size() * 4 + 64, '\0');
    for (;;) {
        UErrorCode err = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        int32_t len = convert(idna, name.data(), static_cast<int32_t>(name.size()), out.data(),
                              static_cast<int32_t>(out.size()), &info, &err);
        if (err == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(static_cast<std::size_t>(len));
            continue;
        }
        if (U_FAILURE(err)) return std::nullopt;
        out.resize(static_cast<std::size_t>(len));
        return std::pair{std::move(out), info.errors};
    }
}

Result<std::string> idna_to_ascii(std::string_view name) {
    auto r = idna_convert(uidna_nameToASCII_UTF8, name);
    if (!r || (r->second & ~kIgnoredIdnaErrors) != 0) return fail(std::string(kInvalidDomain));
    return std::move(r->first);
}

// Whether a label holds a right-to-left or Arabic-number character once
// decoded, which makes the whole name subject to the bidi rule.
bool is_bidi_label(std::string_view label) {
    auto r = idna_convert(uidna_nameToUnicodeUTF8, label);
    // A label that cannot be converted counts as bidi, so the long-name path refuses it rather
    // than judging it alone.
    if (!r) return true;
    const std::string& text = r->first;
    for (int32_t i = 0, n = static_cast<int32_t>(text.size()); i < n;) {
        UChar32 c;
        U8_NEXT(text.data(), i, n, c);
        // U8_NEXT yields a negative code point for an ill-formed sequence, which is skipped.
        if (c < 0) continue;
        auto d = u_charDirection(c);
        if (d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC || d == U_ARABIC_NUMBER) return true;
    }
    return false;
}

// ICU's ToASCII over a whole name splices each label back into the name's
// text, which costs time quadratic in the number of labels. A long name is
// therefore converted one dot-separated piece at a time: the same result,
// except that the bidi rule judges every label of a name once one label is
// right-to-left, so a long name with such a label is refused instead.
constexpr std::size_t kWholeNameLimit = 4096;

Result<std::string> domain_to_ascii(const std::string& domain) {
    std::string out;
    // An ASCII name with no "xn--" label is only lower-cased; UTS 46 maps nothing else in it.
    if (is_ascii(domain) && !has_punycode_label(domain)) {
        out.reserve(domain.size());
        for (char c : domain) out += ascii_lower(c);
    } else if (domain.size() <= kWholeNameLimit) {
        auto whole = idna_to_ascii(domain);
        if (!whole) return whole;
        out = std::move(*whole);
    } else {
        out.reserve(domain.size());
        bool first = true;
        for (auto piece : split_dots(domain)) {
            if (!first) out += '.';
            first = false;
            if (is_ascii(piece) && !has_punycode_label(piece)) {
                for (char c : piece) out += ascii_lower(c);
                continue;
            }
            // This refusal applies only to names longer than kWholeNameLimit.
            if (is_bidi_label(piece)) return fail(std::string(kLongBidiDomain));
            auto ascii = idna_to_ascii(piece);
            if (!ascii) return ascii;
            out += *ascii;
        }
    }
    // An empty input, or a name that IDNA maps to nothing, is not a valid domain.
    if (out.empty()) return fail(std::string(kInvalidDomain));
    return out;
}

}  // namespace

std::string percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A '%' is decoded only when two hex digits follow it. "%41b" gives "Ab", while "%4" and
        // "%zz" stay as they are.
        if (s[i] == '%' && i + 2 < s.size() && is_ascii_hex(static_cast<unsigned char>(s[i + 1])) &&
            is_ascii_hex(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(hex_value(static_cast<unsigned char>(s[i + 1])) * 16 +
                                     hex_value(static_cast<unsigned char>(s[i + 2])));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string utf8_scrub(std::string_view s) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(s.size());
    // A maximal subpart of a sequence is replaced by one U+FFFD.
    for (std::size_t i = 0; i < s.size();) {
        // Each step advances by the length utf8_decode reports. A valid sequence is copied and an
        // invalid one is replaced by one U+FFFD.
        const Utf8Sequence seq = utf8_decode(s, i);
        if (seq.valid) out.append(s.substr(i, seq.length));
        else out += kReplacement;
        i += seq.length;
    }
    return out;
}

// The special schemes are the five with a default port, plus "file", which has none.
bool is_special_scheme(std::string_view s) { return default_port(s) != -1 || s == "file"; }

int default_port(std::string_view s) {
    if (s == "http" || s == "ws") return 80;
    if (s == "https" || s == "wss") return 443;
    if (s == "ftp") return 21;
    return -1;
}

// The order of checks matters. Brackets mean IPv6. Opaque hosts keep their bytes apart from the
// forbidden-byte check and encode_append with kC0ControlSet. Other hosts are percent-decoded,
// scrubbed to valid UTF-8 and converted to ASCII before any check.
Result<std::string> parse_host(std::string_view input, bool is_opaque) {
    if (input.starts_with('[')) {
        if (!input.ends_with(']')) return fail(std::string(kUnclosedIpv6));
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return std::unexpected(address.error());
        return serialize_ipv6(*address);
    }
    if (is_opaque) {
        for (char c : input)
            if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) return fail(std::string(kForbiddenHostCodePoint));
        std::string out;
        encode_append(out, input, kC0ControlSet);
        return out;
    }
    const std::string domain = utf8_scrub(percent_decode(input));
    auto ascii = domain_to_ascii(domain);
    if (!ascii) return ascii;
    // The check runs after decoding and IDNA, so "a%2Fb" fails here on its decoded '/'.
    for (char c : *ascii)
        if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return fail(std::string(kForbiddenDomainCodePoint));
    if (ends_in_a_number(*ascii)) {
        auto v4 = parse_ipv4(*ascii);
        if (!v4) return std::unexpected(v4.error());
        return serialize_ipv4(*v4);
    }
    return ascii;
}

}  // namespace platform::url_detail
