// Path text for both separator conventions: POSIX paths ("/opt/quillo/quillo")
// and Windows paths ("C:\Program Files\Quillo\Quillo.exe", "\\server\share\x").
// A path in Windows form (a drive letter, or a leading backslash) separates
// its parts with either slash; any other path with "/" only, so a backslash
// inside a POSIX file name stays part of the name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The folder that holds the last part, keeping a root ("/", "C:\"); none
// when the path has no folder part (a bare name, a root, an empty text).
std::optional<std::string> path_parent(std::string_view path);
// The last part; empty when the path ends with a separator.
std::string_view path_file_name(std::string_view path);
// The name inside the folder with the folder's separator; a name that is an
// absolute path stands alone.
std::string path_join(std::string_view dir, std::string_view name);

}  // namespace platform
