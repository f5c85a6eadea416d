/*
 * Pulls apart and joins path strings without touching the file system. A path is Windows-style
 * when it starts with a drive letter and colon or with a backslash; then both slashes separate,
 * otherwise only '/' does. path_root measures the root that path_parent and path_file_name skip,
 * so neither ever splits a drive, a share or a leading separator.
 */
#include "platform/path.h"

namespace platform {
namespace {

bool is_drive(std::string_view p) {
    return p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}
bool windows_form(std::string_view p) { return is_drive(p) || p.starts_with('\\'); }
PathStyle style_of(std::string_view p) { return windows_form(p) ? PathStyle::Windows : PathStyle::Posix; }

// The separators of the path's convention.
std::string_view separators(std::string_view p) { return windows_form(p) ? std::string_view("/\\") : "/"; }

// The length of the root: "/", "C:", "C:\", "\", "\\server\share\".
std::size_t root_length(std::string_view p) { return path_root(style_of(p), p).length; }

}  // namespace

bool is_path_separator(PathStyle style, char c) { return c == '/' || (style == PathStyle::Windows && c == '\\'); }

PathRoot path_root(PathStyle style, std::string_view path) {
    PathRoot root;
    auto sep_at = [&](std::size_t i) { return i < path.size() && is_path_separator(style, path[i]); };
    if (style == PathStyle::Windows) {
        if (is_drive(path)) {
            root.prefix = 2;
        } else if (sep_at(0) && sep_at(1)) {
            // A share: two names after the two separators.
            std::size_t j = 2;
            while (j < path.size() && !sep_at(j)) ++j;
            // For \\srv\share\x the server name ends at 5 and the share spans 6 to 11, so prefix
            // is 11 and length 12 with the trailing separator. Without both names the path falls
            // back to a single leading separator.
            const bool server = j > 2;
            while (sep_at(j)) ++j;
            const std::size_t share_start = j;
            while (j < path.size() && !sep_at(j)) ++j;
            if (server && j > share_start) {
                root.prefix = j;
                root.rooted = true;
                root.length = sep_at(j) ? j + 1 : j;
                return root;
            }
        }
    }
    // For a drive, prefix is 2: C:\x gives length 3 and C:x gives length 2.
    root.rooted = sep_at(root.prefix);
    root.length = root.prefix + (root.rooted ? 1 : 0);
    return root;
}

std::optional<std::string> path_parent(std::string_view path) {
    const auto seps = separators(path);
    const std::size_t root = root_length(path);
    std::string_view rest = path.substr(root);
    // Trailing separators belong to the last part.
    while (!rest.empty() && seps.find(rest.back()) != std::string_view::npos) rest.remove_suffix(1);
    // A path that is only a root, or is empty, has no parent: "/" and "" give none.
    if (rest.empty()) return std::nullopt;
    auto last = rest.find_last_of(seps);
    if (last == std::string_view::npos) {
        // A single part: "a" has no parent and "/a" gets "/".
        if (root == 0) return std::nullopt;
        return std::string(path.substr(0, root));
    }
    std::string_view dir = rest.substr(0, last);
    while (!dir.empty() && seps.find(dir.back()) != std::string_view::npos) dir.remove_suffix(1);
    // For "/a/b/" the trailing separator is dropped and "/a" returned.
    return std::string(path.substr(0, root)) + std::string(dir);
}

std::string_view path_file_name(std::string_view path) {
    const std::size_t root = root_length(path);
    std::string_view rest = path.substr(root);
    auto last = rest.find_last_of(separators(path));
    // A trailing separator gives an empty name: "/a/b/" yields "".
    return last == std::string_view::npos ? rest : rest.substr(last + 1);
}

std::string path_join(std::string_view dir, std::string_view name) {
    if (dir.empty()) return std::string(name);
    // A name starting with '/', or a drive or backslash name beside a Windows-style dir, replaces
    // dir instead of being appended.
    if (name.starts_with('/') || (windows_form(dir) && windows_form(name))) return std::string(name);
    const auto seps = separators(dir);
    std::string out(dir);
    // "C:" joined with "x" stays "C:x", relative to that drive. Otherwise a separator of dir's
    // style is added unless dir already ends in one.
    const bool bare_drive = is_drive(dir) && dir.size() == 2;
    if (!bare_drive && seps.find(out.back()) == std::string_view::npos) out += windows_form(dir) ? '\\' : '/';
    out += name;
    return out;
}

}  // namespace platform
