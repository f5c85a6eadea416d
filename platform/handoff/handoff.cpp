// The hand-off payload codec.
#include "platform/handoff.h"
#include "platform/text.h"

namespace platform {

namespace {

// Valid UTF-8, each invalid sequence replaced by U+FFFD.
std::string valid_utf8(std::string_view text) { return utf32_to_utf8(utf8_to_utf32(text)); }

// Lays out the directory's bytes, then a 0x00 and the bytes of each argument, with nothing after
// the last; for example "/w" with args "a" and "b" gives the 6 bytes "/w", 0, "a", 0, "b".
std::vector<std::uint8_t> nul_list(const std::string& working_dir, const std::vector<std::string>& args) {
    std::vector<std::uint8_t> out(working_dir.begin(), working_dir.end());
    for (const auto& arg : args) {
        out.push_back(0);
        out.insert(out.end(), arg.begin(), arg.end());
    }
    return out;
}

// Splits at every separator; the first piece becomes the directory and the rest the arguments, so
// "d|a||b" gives "d" with "a", "", "b".
Handoff split(std::string_view text, char separator) {
    Handoff h;
    if (text.empty()) return h;
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        auto end = text.find(separator, start);
        // A length of npos takes the rest of the text, so the last piece runs to the end.
        pieces.push_back(valid_utf8(text.substr(start, end == std::string_view::npos ? end : end - start)));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    h.working_dir = std::move(pieces.front());
    h.args.assign(std::make_move_iterator(pieces.begin() + 1), std::make_move_iterator(pieces.end()));
    return h;
}

}  // namespace

// Each text is made valid UTF-8 before joining, so the encoded payload is too.
std::vector<std::uint8_t> handoff_encode(std::string_view working_dir, const std::vector<std::string>& args) {
    std::vector<std::string> valid;
    valid.reserve(args.size());
    for (const auto& a : args) valid.push_back(valid_utf8(a));
    return nul_list(valid_utf8(working_dir), valid);
}

std::vector<std::uint8_t> handoff_encode(std::u16string_view working_dir, const std::vector<std::u16string>& args) {
    std::vector<std::string> utf8;
    utf8.reserve(args.size());
    for (const auto& a : args) utf8.push_back(utf16_to_utf8_lossy(a));
    return nul_list(utf16_to_utf8_lossy(working_dir), utf8);
}

std::optional<Handoff> handoff_decode(std::uint64_t kind, const std::uint8_t* data, std::size_t size) {
    // Splitting the raw bytes before decoding is safe: 0x00 and "|" never
    // occur inside a multi-byte sequence, and an invalid sequence never
    // swallows them.
    std::string_view text = data ? std::string_view(reinterpret_cast<const char*>(data), size) : std::string_view{};
    // Reverses nul_list: a 0x00 starts each argument, so a trailing 0x00 yields a final empty
    // argument.
    if (kind == HANDOFF_KIND_NUL_LIST) return split(text, '\0');
    // Only the text before the first 0x00 counts; anything after it is dropped before splitting.
    if (kind == HANDOFF_KIND_BAR_TEXT) return split(text.substr(0, text.find('\0')), HANDOFF_BAR_SEPARATOR);
    return std::nullopt;
}

}  // namespace platform
