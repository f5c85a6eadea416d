// Files, folders, text and time.
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <type_traits>

#include <fmt/format.h>

#include "platform/fs.h"
#include "platform/native_file.h"
#include "platform/text.h"

namespace platform {

namespace {

constexpr std::string_view NOT_UTF8 = "the file is not UTF-8 text";
constexpr std::string_view NOT_REGULAR = "not a regular file";
constexpr std::string_view TOO_LARGE = "the file is larger than {} bytes";
constexpr std::string_view CLOCK_BEFORE_EPOCH = "the system clock is set before 1970-01-01";

std::string errno_text(int e) { return std::generic_category().message(e); }

// The display text of a seam error; the bound is the read's.
Error file_error(const native::FileError& e, std::size_t max_bytes = 0) {
    // NotRegular and TooLarge get this file's own text, and TooLarge shows the bound the caller
    // passed (0 when none is given, as from open_append). Every other kind keeps the seam's
    // message.
    switch (e.kind) {
    case native::FileErrorKind::NotRegular: return Error{std::string(NOT_REGULAR)};
    case native::FileErrorKind::TooLarge: return Error{fmt::format(fmt::runtime(TOO_LARGE), max_bytes)};
    default: return Error{e.message};
    }
}

// Unicode's White_Space property.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

Result<std::string> read_regular_file(const std::string& path, std::size_t max_bytes) {
    auto bytes = native::file_read_regular(path, max_bytes);
    // The same bound goes to file_error, so a too-large message names the limit this read used.
    if (!bytes) return std::unexpected(file_error(bytes.error(), max_bytes));
    return std::move(*bytes);
}

Result<std::string> read_file_to_string(const std::string& path, std::size_t max_bytes) {
    auto text = read_regular_file(path, max_bytes);
    if (!text) return text;
    // Checked only after a successful read: a file with any invalid sequence is refused whole, and
    // no bytes are replaced.
    if (!utf8_is_valid(*text)) return fail(std::string(NOT_UTF8));
    return text;
}

Status replace_file(const std::string& path, std::string_view bytes) {
    // A fixed name beside the target keeps the temporary in the same folder as the file it
    // replaces.
    const std::string tmp = path + ".tmp";
    auto error = [](std::string_view what, const std::string& p, const native::FileError& e) {
        return fail(fmt::format("{} {}: {}", what, p, e.message));
    };
    // Created new, never opened through a link: whatever holds the name is
    // a leftover of an earlier write (or was put there), and removing the
    // name never touches what a link points to.
    auto file = native::file_create_new(tmp);
    // Only an Exists error leads to one removal and one more try. If the removal fails, the first
    // create's error is reported.
    if (!file && file.error().kind == native::FileErrorKind::Exists && native::file_remove(tmp))
        file = native::file_create_new(tmp);
    if (!file) return error("cannot write", tmp, file.error());
    // Assigning an empty File closes any handle still open before the temporary name is removed.
    auto abandon = [&](std::string_view what, const std::string& p, const native::FileError& e) {
        *file = native::File{};
        (void)native::file_remove(tmp);
        return error(what, p, e);
    };
    // Write, sync and close all finish before the rename, so the target name never points at data
    // that was not flushed. An error from close is reported too.
    if (auto w = file->write(bytes); !w) return abandon("cannot write", tmp, w.error());
    if (auto w = file->sync(); !w) return abandon("cannot write", tmp, w.error());
    if (auto w = file->close(); !w) return abandon("cannot write", tmp, w.error());
    // On failure the temporary is removed, and the error names the target path rather than the
    // temporary.
    if (auto r = native::file_replace(tmp, path); !r) return abandon("cannot replace", path, r.error());
    return ok();
}

Status create_dir_all(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path folder = fs_path(path);
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail(native::error_code_message(ec));
    // create_directories can report no error while the name is held by something other than a
    // folder, so the result is checked and given ENOTDIR's text.
    if (!std::filesystem::is_directory(folder, ec)) return fail(errno_text(ENOTDIR));
    return ok();
}

Result<std::uint64_t> unix_time_now() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    // Seconds before the epoch are negative and would wrap in the unsigned cast.
    if (secs < 0) return fail(std::string(CLOCK_BEFORE_EPOCH));
    return static_cast<std::uint64_t>(secs);
}

Status AppendFile::write(std::string_view bytes) {
    // A default or moved-from AppendFile has no open file and gets EBADF's text instead of a seam
    // call.
    if (!file_.is_open()) return fail(errno_text(EBADF));
    if (auto w = file_.write(bytes); !w) return fail(w.error().message);
    return ok();
}

Status AppendFile::append_line(std::string_view line) {
    if (!file_.is_open()) return fail(errno_text(EBADF));
    if (auto w = file_.append_line(line); !w) return fail(w.error().message);
    return ok();
}

// The seam creates the file when it is absent and refuses a directory or any other non-regular
// target. The opened File then moves into the AppendFile.
Result<AppendFile> open_append(const std::string& path) {
    auto file = native::file_open_append(path);
    if (!file) return std::unexpected(file_error(file.error()));
    AppendFile f;
    f.file_ = std::move(*file);
    return f;
}

std::filesystem::path fs_path(std::string_view utf8) {
    // The bytes are copied as char8_t, so the path reads them as UTF-8 whatever the locale.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string path_text(const std::filesystem::path& path) {
    if constexpr (std::is_same_v<std::filesystem::path::value_type, wchar_t>) {
        // Windows names are UTF-16 that need not be valid (NTFS allows an
        // unpaired surrogate), which u8string() refuses with an exception:
        // such a unit becomes U+FFFD, as in the program's arguments.
        const auto& units = path.native();
        return utf16_to_utf8_lossy(std::u16string(units.begin(), units.end()));
    } else {
        const std::u8string text = path.u8string();
        return std::string(text.begin(), text.end());
    }
}

// Decoding from the front stops at the first invalid sequence, so invalid bytes and all that
// follows them stay. For example, "\xC2\xA0ab " becomes "ab".
std::string str_trim(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const Utf8Sequence seq = utf8_decode(text, begin);
        if (!seq.valid || !is_white_space(seq.code_point)) break;
        begin += seq.length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last sequence.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
        const Utf8Sequence seq = utf8_decode(text, start);
        if (!seq.valid || seq.length != end - start || !is_white_space(seq.code_point)) break;
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}

std::string str_replace_all(std::string_view text, std::string_view from, std::string_view to) {
    // An empty pattern would match at every position, so the text is returned unchanged.
    if (from.empty()) return std::string(text);
    std::string out;
    std::size_t pos = 0;
    // The search resumes after each replaced match, so inserted text is never searched and matches
    // never overlap: "aaa" with "aa" replaced by "b" gives "ba".
    for (auto hit = text.find(from); hit != std::string_view::npos; hit = text.find(from, pos)) {
        out.append(text.substr(pos, hit - pos));
        out.append(to);
        pos = hit + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

}  // namespace platform
