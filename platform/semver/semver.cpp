// Semantic versions: strict SemVer 2.0.0 parsing, printing and ordering.
#include "platform/semver.h"

#include <algorithm>
#include <charconv>

namespace platform {
namespace {

constexpr std::string_view ERR_EMPTY = "empty string, expected a semantic version";
constexpr std::string_view ERR_TEMPLATE_PREFIX = "invalid semantic version \"";

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool all_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), is_digit); }

// Quotes the whole input rather than the failing part, so "1.02.3" reports as: invalid semantic
// version "1.02.3": leading zero in version number.
Error invalid(std::string_view text, std::string_view why) {
    std::string msg(ERR_TEMPLATE_PREFIX);
    msg.append(text).append("\": ").append(why);
    return Error{std::move(msg)};
}

// One numeric core component: digits only, no leading zero, fits 64 bits.
std::expected<std::uint64_t, std::string_view> parse_number(std::string_view s) {
    if (s.empty()) return std::unexpected("empty version number");
    if (!all_digits(s)) return std::unexpected("unexpected character in version number");
    // A lone "0" passes; "00" and "01" are refused.
    if (s.size() > 1 && s[0] == '0') return std::unexpected("leading zero in version number");
    std::uint64_t v = 0;
    // Digits alone were already checked, so from_chars can fail here only by overflow, e.g.
    // "18446744073709551616", one past the largest 64-bit value.
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::unexpected("version number too large");
    return v;
}

// Dot-separated identifiers; numeric pre-release identifiers may not have
// leading zeros, build identifiers may.
std::expected<std::vector<std::string>, std::string_view> parse_idents(std::string_view s, bool pre) {
    // Each dot-separated piece is checked, then kept. When no dot remains, substr(0, npos) takes
    // the rest and the loop ends after storing it.
    std::vector<std::string> out;
    for (;;) {
        auto dot = s.find('.');
        std::string_view id = s.substr(0, dot);
        // Catches "a..b", a leading or trailing dot, and an empty part such as the one "1.0.0-" or
        // "1.0.0+" leaves.
        if (id.empty()) return std::unexpected(pre ? "empty identifier in pre-release" : "empty identifier in build metadata");
        if (!std::all_of(id.begin(), id.end(), is_ident_char))
            return std::unexpected(pre ? "unexpected character in pre-release" : "unexpected character in build metadata");
        // Only all-digit identifiers count as numeric, so "0a" and "0" pass while "01" is refused;
        // build identifiers such as "001" are kept as written.
        if (pre && id.size() > 1 && id[0] == '0' && all_digits(id))
            return std::unexpected("leading zero in numeric pre-release identifier");
        out.emplace_back(id);
        if (dot == std::string_view::npos) break;
        s.remove_prefix(dot + 1);
    }
    return out;
}

// Numeric identifiers compare by value (any length), below alphanumeric
// ones; equal values with different leading zeros order by length.
std::strong_ordering compare_ident(const std::string& a, const std::string& b) {
    bool an = all_digits(a), bn = all_digits(b);
    if (an && bn) {
        // Strips leading zeros; for an all-zero string find_first_not_of gives npos, clamped to
        // the size, which leaves an empty view.
        auto av = std::string_view(a).substr(std::min(a.find_first_not_of('0'), a.size()));
        auto bv = std::string_view(b).substr(std::min(b.find_first_not_of('0'), b.size()));
        // Longer digit runs are larger without converting, so any length works: "10" > "9" because
        // 2 digits beat 1.
        if (auto c = av.size() <=> bv.size(); c != 0) return c;
        if (auto c = av.compare(bv) <=> 0; c != 0) return c;
        // Same value, so more leading zeros rank higher: "007" > "7". Only build identifiers can
        // carry such zeros.
        return a.size() <=> b.size();
    }
    if (an) return std::strong_ordering::less;
    if (bn) return std::strong_ordering::greater;
    // Plain byte comparison, so "Beta" < "alpha" because capitals sort first.
    return a.compare(b) <=> 0;
}

// Identifier by identifier; when one list is a prefix of the other the
// shorter one is lower.
std::strong_ordering compare_idents(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (auto c = compare_ident(a[i], b[i]); c != 0) return c;
    return a.size() <=> b.size();
}

}  // namespace

Result<Version> version_parse(std::string_view text) {
    // An empty identifier list compares equal to another empty one here, since the loop does
    // nothing and the sizes match.
    if (text.empty()) return std::unexpected(Error{std::string(ERR_EMPTY)});
    std::string_view rest = text;
    std::string_view build_part, pre_part;
    bool has_build = false, has_pre = false;
    // Build metadata is split off first, so a '-' inside it is not taken as the pre-release start.
    // Later dashes stay in the pre-release: "1.0.0-a-b+x-y" gives pre ["a-b"] and build ["x-y"].
    if (auto plus = rest.find('+'); plus != std::string_view::npos) {
        build_part = rest.substr(plus + 1);
        rest = rest.substr(0, plus);
        has_build = true;
    }
    if (auto dash = rest.find('-'); dash != std::string_view::npos) {
        pre_part = rest.substr(dash + 1);
        rest = rest.substr(0, dash);
        has_pre = true;
    }
    Version v;
    std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
    for (int i = 0; i < 3; ++i) {
        auto dot = rest.find('.');
        if (i < 2 && dot == std::string_view::npos) return std::unexpected(invalid(text, "expected major.minor.patch"));
        std::string_view num = i < 2 ? rest.substr(0, dot) : rest;
        auto n = parse_number(num);
        if (!n) return std::unexpected(invalid(text, n.error()));
        *parts[i] = *n;
        if (i < 2) rest.remove_prefix(dot + 1);
    }
    if (has_pre) {
        auto ids = parse_idents(pre_part, true);
        if (!ids) return std::unexpected(invalid(text, ids.error()));
        v.pre = std::move(*ids);
    }
    if (has_build) {
        auto ids = parse_idents(build_part, false);
        if (!ids) return std::unexpected(invalid(text, ids.error()));
        v.build = std::move(*ids);
    }
    return v;
}

std::string version_to_string(const Version& v) {
    std::string s = std::to_string(v.major) + '.' + std::to_string(v.minor) + '.' + std::to_string(v.patch);
    // Empty lists add nothing; otherwise the first identifier gets the lead character and the rest
    // get dots. Output of version_parse prints back to the same text.
    auto join = [&s](char lead, const std::vector<std::string>& ids) {
        for (std::size_t i = 0; i < ids.size(); ++i) {
            s += i == 0 ? lead : '.';
            s += ids[i];
        }
    };
    join('-', v.pre);
    join('+', v.build);
    return s;
}

std::strong_ordering version_precedence(const Version& a, const Version& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    // A version without a pre-release ranks above the same one with one.
    if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    // Both lists empty (two releases) gives equal.
    return compare_idents(a.pre, b.pre);
}

std::strong_ordering version_order(const Version& a, const Version& b) {
    if (auto c = version_precedence(a, b); c != 0) return c;
    // A version without build metadata sorts below the same one with it (an empty list is the
    // shorter), and "+a" < "+b" where precedence calls them equal.
    return compare_idents(a.build, b.build);
}

}  // namespace platform
