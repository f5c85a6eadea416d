// The pure path operations under both systems' separator rules.
#include <gtest/gtest.h>

#include "platform/commands/path_ops.h"

namespace {

using namespace platform::paths;
// Short aliases that keep the case tables on one line each.
constexpr Style W = Style::Windows;
constexpr Style P = Style::Posix;

// Empty input normalises to ".". A ".." that would climb above a root is dropped ("/.." gives
// "/"), but on a relative path it is kept ("a/../.." gives ".."). A trailing separator survives.
// Windows style turns "/" into "\\", keeps ".." after a bare drive, and treats "\\\\srv\\share\\"
// as a root that ".." cannot leave.
TEST(PathOps, Normalize) {
    struct Case {
        Style style;
        std::string_view in, out;
    } cases[] = {
        {P, "", "."},
        {P, ".", "."},
        {P, "a//b/./c", "a/b/c"},
        {P, "a/b/../c", "a/c"},
        {P, "a/../..", ".."},
        {P, "../../a", "../../a"},
        {P, "/..", "/"},
        {P, "/../a/..", "/"},
        {P, "/", "/"},
        {P, "a/b/", "a/b/"},
        {P, "a\\b", "a\\b"},  // a plain character here
        {W, "a/b\\c", "a\\b\\c"},
        {W, "C:/x/../y/", "C:\\y\\"},
        {W, "C:..\\a", "C:..\\a"},
        {W, "C:\\..", "C:\\"},
        {W, "\\\\srv\\share\\a\\..\\..", "\\\\srv\\share\\"},
        {W, "//srv/share/x", "\\\\srv\\share\\x"},
        {W, "\\x\\.\\y", "\\x\\y"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize(c.style, c.in), c.out) << c.in;
}

// join skips empty parts and gives "." when nothing is left. A rooted part throws away what came
// before. Under Windows, a rooted part with no drive keeps the earlier drive, and a part with
// another drive replaces everything.
TEST(PathOps, JoinAndResolve) {
    struct Case {
        Style style;
        std::vector<std::string> parts;
        std::string_view out;
    } cases[] = {
        {P, {}, "."},
        {P, {"", ""}, "."},
        {P, {"a", "", "b"}, "a/b"},
        {P, {"a/", "/b"}, "/b"},  // a rooted part starts over
        {P, {"a", "..", "..", "b"}, "../b"},
        {P, {"/", ".."}, "/"},
        {P, {"a", "b/"}, "a/b/"},
        {W, {"C:\\a", "b", "..\\c"}, "C:\\a\\c"},
        {W, {"C:\\a", "\\b"}, "C:\\b"},  // rooted: same drive
        {W, {"C:\\a", "D:\\b"}, "D:\\b"},
        {W, {"a", "b/c"}, "a\\b\\c"},
    };
    for (const auto& c : cases) EXPECT_EQ(join(c.style, c.parts), c.out) << testing::PrintToString(c.parts);
    // resolve joins the parts onto the base. Unlike join, the result has no trailing separator:
    // "/home/u" with "a" and "../b/" gives "/home/u/b". On Windows, "..\\.." from "C:\\work" stops
    // at "C:\\" before "x" is added.
    EXPECT_EQ(resolve(P, "/home/u", {"a", "../b/"}), "/home/u/b");
    EXPECT_EQ(resolve(P, "/home/u", {"/etc", "x"}), "/etc/x");
    EXPECT_EQ(resolve(P, "/home/u", {}), "/home/u");
    EXPECT_EQ(resolve(W, "C:\\work", {"..\\..", "x"}), "C:\\x");
}

// An empty base in the table means basename must fail with NO_FILE_NAME, and an empty ext means
// extname returns no value.
TEST(PathOps, PartsOfAPath) {
    struct Case {
        Style style;
        std::string_view in;
        // A trailing separator is ignored: "a/b/" has dirname "a" and base "b". A leading dot
        // alone is no extension, and only the last dot counts, so "x.tar.gz" gives "gz".
        std::string_view dir, base, ext;  // "" base or ext: none
    } cases[] = {
        {P, "/a/b/c.txt", "/a/b", "c.txt", "txt"},
        {P, "a/b/", "a", "b", ""},
        {P, "a", ".", "a", ""},
        {P, "", ".", "", ""},
        {P, "/", "/", "", ""},
        {P, "/a", "/", "a", ""},
        {P, ".bashrc", ".", ".bashrc", ""},
        {P, "x.tar.gz", ".", "x.tar.gz", "gz"},
        {P, "a/..", "a", "", ""},
        {W, "C:\\dir\\f.ico", "C:\\dir", "f.ico", "ico"},
        {W, "C:\\", "C:\\", "", ""},
        {W, "C:/a/", "C:\\", "a", ""},
        {W, "\\\\srv\\share\\f.png", "\\\\srv\\share\\", "f.png", "png"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dirname(c.style, c.in).value_or("?"), c.dir) << c.in;
        auto base = basename(c.style, c.in);
        if (c.base.empty()) EXPECT_EQ(base.error().text, NO_FILE_NAME) << c.in;
        else EXPECT_EQ(base.value_or("?"), c.base) << c.in;
        auto ext = extname(c.style, c.in);
        if (c.ext.empty()) EXPECT_FALSE(ext) << c.in;
        else EXPECT_EQ(ext.value_or("?"), c.ext) << c.in;
    }
    // A suffix is removed only when the name ends with it and something would remain, so ".png"
    // stays whole. "jpg" does not end "photo.png", so that name is kept.
    EXPECT_EQ(basename(P, "/a/photo.png", ".png").value(), "photo");
    EXPECT_EQ(basename(P, "/a/.png", ".png").value(), ".png");  // never empty
    EXPECT_EQ(basename(P, "/a/photo.png", "jpg").value(), "photo.png");
}

TEST(PathOps, IsAbsolute) {
    // Under Windows, a drive needs a separator after it to be absolute, a lone leading backslash
    // is not enough, and a UNC server and share is absolute. Under POSIX, "C:\\a" is relative.
    const std::tuple<Style, std::string_view, bool> cases[] = {
        {P, "/", true},        {P, "/a", true},          {P, "a/b", false},       {P, "", false},
        {P, "C:\\a", false},   {W, "C:\\a", true},       {W, "C:/a", true},       {W, "C:a", false},
        {W, "\\a", false},     {W, "\\\\srv\\share", true}, {W, "a\\b", false},   {W, "", false},
    };
    for (const auto& [style, path, expected] : cases) EXPECT_EQ(is_absolute(style, path), expected) << path;
}

// prefix is the length of the drive or UNC part, rooted says a separator follows, and length
// covers the whole root. For "\\\\srv\\share\\x", "\\\\srv\\share" is 11 characters, and the
// separator after it makes 12. "\\\\srv" with no share has prefix 0 and a root of length 1.
TEST(PathOps, RootsUnderEitherStyle) {
    struct Case {
        Style style;
        std::string_view in;
        std::size_t prefix;
        bool rooted;
        std::size_t length;
    } cases[] = {
        {W, "C:\\a", 2, true, 3},          {W, "C:a", 2, false, 2},
        {W, "\\\\srv\\share\\x", 11, true, 12}, {W, "//srv/share", 11, true, 11},
        {W, "\\\\srv", 0, true, 1},        {W, "\\a", 0, true, 1},
        {W, "a\\b", 0, false, 0},          {P, "//srv/share", 0, true, 1},
        {P, "C:\\a", 0, false, 0},         {P, "/a", 0, true, 1},
    };
    for (const auto& c : cases) {
        const auto root = platform::path_root(c.style, c.in);
        EXPECT_EQ(root.prefix, c.prefix) << c.in;
        EXPECT_EQ(root.rooted, c.rooted) << c.in;
        EXPECT_EQ(root.length, c.length) << c.in;
    }
}

}  // namespace
