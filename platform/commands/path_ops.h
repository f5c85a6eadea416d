// Pure path operations with either system's separator rules: on Windows both
// "\" and "/" separate (results use "\"), a path may start with a drive
// ("C:") or a share ("\\server\share"), and only a path with a drive or
// share and a root is absolute; elsewhere "/" alone separates and roots.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/path.h"

namespace platform::paths {

using Style = PathStyle;

inline constexpr std::string_view NO_PARENT = "the path has no parent folder";
inline constexpr std::string_view NO_FILE_NAME = "the path has no file name";
inline constexpr std::string_view NO_EXTENSION = "the path has no extension";

// "." and ".." resolved, repeated separators made one, the style's
// separator throughout; a trailing separator stays. Empty: ".".
std::string normalize(Style style, std::string_view path);
// The parts joined in order, empty parts skipped; an absolute or rooted part
// starts over from it. Then normalized.
std::string join(Style style, const std::vector<std::string>& parts);
// join over `cwd` first; `cwd` must be absolute.
std::string resolve(Style style, std::string_view cwd, const std::vector<std::string>& parts);
// The path without its last part: "a" gives ".", a root gives itself.
Result<std::string> dirname(Style style, std::string_view path);
// The last part after its last "." (without the dot); a name starting with
// its only "." has none.
Result<std::string> extname(Style style, std::string_view path);
// The last part, less `ext` when it ends with it and is longer.
Result<std::string> basename(Style style, std::string_view path, std::optional<std::string_view> ext = std::nullopt);
bool is_absolute(Style style, std::string_view path);

}  // namespace platform::paths
