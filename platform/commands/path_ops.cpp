// Pure path operations: a path is split into its prefix (a Windows drive or
// share), whether it is rooted, and its parts; every operation works on that.
#include "platform/commands/path_ops.h"

#include "platform/path.h"

namespace platform::paths {

namespace {

// A path taken apart so that normalize, join, resolve, dirname and basename can work on its parts;
// render puts the pieces back in the order prefix, root separator, parts, trailing separator.
struct Split {
    std::string prefix;  // "C:" or "\\server\share"
    bool rooted = false;
    std::vector<std::string> parts;
    // Set only when at least one part exists, so a bare root such as "/" never counts as trailing
    // and render never doubles its separator.
    bool trailing = false;  // ended with a separator after a part
};

// Results always use this single separator, even where is_path_separator accepts more than one, so
// normalize turns "a/b" into "a\b" for Windows.
char sep(Style style) { return style == Style::Windows ? '\\' : '/'; }

// The non-empty texts between separators.
std::vector<std::string> parts_of(Style style, std::string_view text) {
    std::vector<std::string> parts;
    std::string part;
    // The loop runs one step past the end so the last part, with no separator after it, is still
    // flushed. For "a//b/" the empty runs between the slashes and after the last one are dropped,
    // giving {"a", "b"}.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || is_path_separator(style, text[i])) {
            if (!part.empty()) parts.push_back(std::move(part));
            part.clear();
        } else {
            part += text[i];
        }
    }
    return parts;
}

Split split(Style style, std::string_view path) {
    Split s;
    const PathRoot root = path_root(style, path);
    const std::string_view prefix = path.substr(0, root.prefix);
    // A prefix longer than a drive is rebuilt as a share from its first two names, so it always
    // comes out with backslashes whichever separators it was written with; this relies on the
    // prefix holding two names.
    if (prefix.size() > 2) {
        // A share, written with the style's separator.
        auto names = parts_of(style, prefix);
        s.prefix = "\\\\" + names[0] + "\\" + names[1];
    } else {
        s.prefix = prefix;
    }
    s.rooted = root.rooted;
    s.parts = parts_of(style, path.substr(root.prefix));
    // Needs both a separator as the final character and at least one part, so "/" is rooted but
    // not trailing.
    s.trailing = !path.empty() && is_path_separator(style, path.back()) && !s.parts.empty();
    return s;
}

// "." dropped; ".." takes back a part, is dropped at a root, and stays at the
// start of a relative path.
void resolve_dots(Split& s) {
    // For instance, rooted "/a/../../b" gives {a}, then {}, then the ".." is dropped at the root,
    // then {b}; relative "../a/../.." keeps its leading "..", loses "a", then adds a second "..",
    // giving {"..", ".."}.
    std::vector<std::string> out;
    for (auto& p : s.parts) {
        if (p == ".") continue;
        if (p == "..") {
            if (!out.empty() && out.back() != "..") out.pop_back();
            else if (!s.rooted) out.push_back(p);
            continue;
        }
        out.push_back(std::move(p));
    }
    s.parts = std::move(out);
}

// Example: prefix "C:", rooted, no parts gives "C:\"; no prefix, not rooted and no parts gives ""
// and so ".".
std::string render(Style style, const Split& s) {
    std::string out = s.prefix;
    if (s.rooted) out += sep(style);
    for (std::size_t i = 0; i < s.parts.size(); ++i) {
        if (i) out += sep(style);
        out += s.parts[i];
    }
    if (s.trailing && !s.parts.empty()) out += sep(style);
    if (out.empty()) return ".";
    return out;
}

}  // namespace

std::string normalize(Style style, std::string_view path) {
    Split s = split(style, path);
    resolve_dots(s);
    return render(style, s);
}

// Any part with a root or a prefix replaces everything joined so far; relative parts are appended,
// and the last one decides the trailing separator. Posix {"a", "/b", "c/"} gives "/b/c/".
std::string join(Style style, const std::vector<std::string>& parts) {
    Split all;
    for (const auto& text : parts) {
        if (text.empty()) continue;
        Split p = split(style, text);
        if (p.rooted || !p.prefix.empty()) {
            // A rooted part without a drive keeps the drive before it.
            if (p.prefix.empty() && style == Style::Windows) p.prefix = all.prefix;
            all = std::move(p);
        } else {
            all.parts.insert(all.parts.end(), p.parts.begin(), p.parts.end());
            all.trailing = p.trailing;
        }
    }
    // Dots are resolved once over all parts, so ".." can take back a part from an earlier
    // argument: {"a/b", "../c"} gives "a/c".
    resolve_dots(all);
    return render(style, all);
}

std::string resolve(Style style, std::string_view cwd, const std::vector<std::string>& parts) {
    std::vector<std::string> all{std::string(cwd)};
    all.insert(all.end(), parts.begin(), parts.end());
    // join's normalized text is split again only so that trailing can be cleared: resolve never
    // ends in a separator, even when the last part did.
    Split s = split(style, join(style, all));
    s.trailing = false;
    return render(style, s);
}

Result<std::string> dirname(Style style, std::string_view path) {
    Split s = split(style, path);
    // With no parts, a root or prefix is its own parent ("/" gives "/", "C:" gives "C:"), and ""
    // gives ".".
    if (s.parts.empty()) {
        if (s.rooted || !s.prefix.empty()) return render(style, s);
        return std::string(".");
    }
    // Dots are not resolved first, so "a/.." gives "a"; "a" leaves nothing, which render turns
    // into ".".
    s.parts.pop_back();
    s.trailing = false;
    return render(style, s);
}

Result<std::string> basename(Style style, std::string_view path, std::optional<std::string_view> ext) {
    Split s = split(style, path);
    // Only ".." is refused; "." and other names are returned as they stand.
    if (s.parts.empty() || s.parts.back() == "..") return fail(std::string(NO_FILE_NAME));
    std::string name = s.parts.back();
    // The suffix is cut only from a strictly longer name: "a.txt" with ".txt" gives "a", but
    // ".txt" with ".txt" stays ".txt".
    if (ext && !ext->empty() && name.size() > ext->size() && name.ends_with(*ext)) name.resize(name.size() - ext->size());
    return name;
}

Result<std::string> extname(Style style, std::string_view path) {
    auto name = basename(style, path);
    if (!name) return name;
    auto dot = name->rfind('.');
    // A leading dot is not an extension (".bashrc" fails). "a.tar.gz" gives "gz", and "a." gives
    // an empty string rather than a failure.
    if (dot == std::string::npos || dot == 0) return fail(std::string(NO_EXTENSION));
    return name->substr(dot + 1);
}

bool is_absolute(Style style, std::string_view path) {
    Split s = split(style, path);
    // Windows needs both a drive or share and a root: "\a" and "C:a" are not absolute.
    if (style == Style::Windows) return !s.prefix.empty() && s.rooted;
    return s.rooted;
}

}  // namespace platform::paths
