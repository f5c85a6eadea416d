// Files, folders, text and time, as the shell uses them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/native_file.h"
#include "platform/path.h"

namespace platform {

// Files from the user's folders are read only when they are regular files
// (a link is followed to its target): a folder, a FIFO, a device or a socket
// is an error, found without blocking. A file longer than max_bytes is an
// error too, and nothing past the bound is read.
inline constexpr std::size_t DEFAULT_READ_LIMIT = std::size_t{1} << 20;
// The whole file's bytes.
Result<std::string> read_regular_file(const std::string& path, std::size_t max_bytes);
// The whole file as UTF-8 text; an error when unreadable or not UTF-8.
Result<std::string> read_file_to_string(const std::string& path, std::size_t max_bytes = DEFAULT_READ_LIMIT);
// Replaces the file at `path` whole: the bytes go to a new temporary file
// beside it (created exclusively, never through a link), are flushed to the
// disk and the temporary is renamed over `path`, so the file always holds
// either its earlier or its new content, never a part. On an error the old
// file is untouched and the temporary is gone.
Status replace_file(const std::string& path, std::string_view bytes);
// Creates a folder and every missing parent; an existing folder is success.
Status create_dir_all(const std::string& path);
// Whole seconds since 1970-01-01 UTC; an error when the clock is earlier.
Result<std::uint64_t> unix_time_now();

// A regular file opened for appending, created when missing, never
// truncated; the open never blocks.
class AppendFile {
public:
    Status write(std::string_view bytes);
    // One line, whole or not at all (native::File::append_line).
    Status append_line(std::string_view line);

private:
    friend Result<AppendFile> open_append(const std::string& path);
    native::File file_;
};
Result<AppendFile> open_append(const std::string& path);

// A UTF-8 path as the standard library's path and back, so that a name with
// any letters reaches the system unchanged (a plain byte string would be
// read in the system's code page on Windows).
std::filesystem::path fs_path(std::string_view utf8);
// Never throws: on Windows an unpaired surrogate of a name becomes U+FFFD.
std::string path_text(const std::filesystem::path& path);

// Removes leading and trailing Unicode white space.
std::string str_trim(std::string_view text);
// Every occurrence, left to right, without overlap.
std::string str_replace_all(std::string_view text, std::string_view from, std::string_view to);

}  // namespace platform
