/*
 * Converts text among UTF-8, UTF-16 code units, code points and little-endian UTF-16 bytes, with
 * no state kept between calls. Every UTF-8 read goes through utf8_decode, which next_utf8 wraps to
 * step an index, and every UTF-8 write goes through append_utf8. from_utf16 serves both
 * UTF-16-to-UTF-8 entry points; its Lossy parameter decides whether an unpaired surrogate becomes
 * U+FFFD or ends the conversion with no result.
 */
#include "platform/text.h"

namespace platform {

namespace {
constexpr char32_t REPLACEMENT = 0xFFFD;
}  // namespace

Utf8Sequence utf8_decode(std::string_view text, std::size_t i) {
    // The cast to unsigned char keeps the comparisons with 0x80..0xF4 correct where char is
    // signed.
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) return {b0, 1, true};
    int len;
    char32_t cp;
    // Bounds for the next continuation byte: only the first continuation is narrowed by the lead
    // byte, and the bounds reset to 0x80..0xBF after it.
    unsigned char lo = 0x80, hi = 0xBF;
    // C0 and C1 could only start overlong two-byte forms, so they fall to the one-byte replacement
    // along with F5..FF and stray continuation bytes.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        // For example, F4 90 80 80 would be U+110000; its 0x90 is above 0x8F, so it is refused.
        if (b0 == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
    } else {
        return {REPLACEMENT, 1, false};
    }
    std::size_t k = i + 1;
    for (int n = 1; n < len; ++n, ++k) {
        // A cut-short sequence covers the lead byte plus the continuations already accepted, so E2
        // 82 at the end of the text is one U+FFFD of length 2.
        if (k >= text.size()) return {REPLACEMENT, k - i, false};
        const unsigned char b = byte(k);
        // The offending byte is not counted, so it starts the next sequence: E2 41 gives U+FFFD of
        // length 1, then 'A'.
        if (b < lo || b > hi) return {REPLACEMENT, k - i, false};
        lo = 0x80;
        hi = 0xBF;
        // E2 82 AC builds 0x2, then 0x82, then 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    return {cp, k - i, true};
}

bool utf8_is_valid(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Sequence seq = utf8_decode(text, i);
        if (!seq.valid) return false;
        i += seq.length;
    }
    return true;
}

namespace {

// Picks one to four bytes by the code point's range; U+20AC gives E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one UTF-8 sequence at text[i]; advances i past it (maximal subpart
// of an ill-formed sequence counts as one replacement).
char32_t next_utf8(std::string_view text, std::size_t& i) {
    const Utf8Sequence seq = utf8_decode(text, i);
    i += seq.length;
    return seq.code_point;
}

template <bool Lossy>
std::optional<std::string> from_utf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t u = text[i];
        // A high surrogate pairs only with a directly following low one: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = U+1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            char32_t cp = 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            append_utf8(out, cp);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            if (!Lossy) return std::nullopt;
            append_utf8(out, REPLACEMENT);
        } else {
            append_utf8(out, u);
        }
    }
    return out;
}

}  // namespace

std::u16string utf8_to_utf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = next_utf8(text, i);
        // This reverses the pairing. U+1F600 minus 0x10000 is 0xF600, which splits into D83D and
        // DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::u32string utf8_to_utf32(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) out += next_utf8(text, i);
    return out;
}

std::string utf32_to_utf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t cp : text) append_utf8(out, cp);
    return out;
}

// The dereference cannot fail, because the lossy instance never returns nullopt.
std::string utf16_to_utf8_lossy(std::u16string_view text) { return *from_utf16<true>(text); }

std::optional<std::string> utf16_to_utf8(std::u16string_view text) { return from_utf16<false>(text); }

std::vector<std::uint8_t> utf16_le_bytes(std::u16string_view text, bool nul_terminated) {
    std::vector<std::uint8_t> out;
    out.reserve((text.size() + 1) * 2);
    for (char16_t u : text) {
        out.push_back(static_cast<std::uint8_t>(u & 0xFF));
        out.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    if (nul_terminated) {
        out.push_back(0);
        out.push_back(0);
    }
    return out;
}

std::u16string utf16_from_le_bytes(const std::vector<std::uint8_t>& bytes) {
    std::u16string out;
    out.reserve(bytes.size() / 2);
    // The i + 1 bound drops an odd last byte; the bytes 41 00 give U+0041.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        out += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    return out;
}

}  // namespace platform
