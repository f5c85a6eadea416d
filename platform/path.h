// Path text for both separator conventions: POSIX paths ("/opt/quillo/quillo")
// and Windows paths ("C:\Program Files\Quillo\Quillo.exe", "\\server\share\x").
// A path in Windows form (a drive letter, or a leading backslash) separates
// its parts with either slash; any other path with "/" only, so a backslash
// inside a POSIX file name stays part of the name.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The separator rules of the two conventions, for a caller that knows which
// one a path follows: "/" separates in both, "\" on Windows too.
enum class PathStyle { Windows, Posix };
bool is_path_separator(PathStyle style, char c);
// The start of a path: on Windows a drive ("C:") or a share (two separators,
// then a server and a share name: "\\server\share"), the prefix; then whether
// a separator roots it (a share always does). The parts begin after the prefix.
struct PathRoot {
    std::size_t prefix = 0;  // the drive's or share's length
    bool rooted = false;
    std::size_t length = 0;  // the prefix and the rooting separator after it
};
PathRoot path_root(PathStyle style, std::string_view path);

// The folder that holds the last part, keeping a root ("/", "C:\"); none
// when the path has no folder part (a bare name, a root, an empty text).
std::optional<std::string> path_parent(std::string_view path);
// The last part; empty when the path ends with a separator.
std::string_view path_file_name(std::string_view path);
// The name inside the folder with the folder's separator; a name that is an
// absolute path stands alone.
std::string path_join(std::string_view dir, std::string_view name);

}  // namespace platform
