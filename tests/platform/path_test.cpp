// Path text in both separator conventions.
#include <gtest/gtest.h>

#include "platform/path.h"

namespace {

TEST(Path, ParentAndFileName) {
    // A parent of nullopt means the path has no parent at all, unlike "C:" or "/", which are
    // parents.
    struct Case {
        const char* path;
        std::optional<std::string> parent;
        const char* file_name;
    };
    // The parent keeps the path's own separators, even when they are mixed. A root alone has no
    // parent. Trailing separators are skipped, so "/opt//quillo//" has parent "/opt" and an empty
    // file name. A bare name or an empty path has no parent.
    const Case cases[] = {
        {"C:\\Program Files\\Quillo\\Quillo.exe", "C:\\Program Files\\Quillo", "Quillo.exe"},
        {"C:/Program Files/Quillo/Quillo.exe", "C:/Program Files/Quillo", "Quillo.exe"},
        {"C:\\Users\\a/b\\Quillo.exe", "C:\\Users\\a/b", "Quillo.exe"},
        {"C:\\Quillo.exe", "C:\\", "Quillo.exe"},
        {"C:Quillo.exe", "C:", "Quillo.exe"},
        {"C:\\", std::nullopt, ""},
        {"\\\\server\\share\\Quillo\\Quillo.exe", "\\\\server\\share\\Quillo", "Quillo.exe"},
        {"\\\\server\\share\\Quillo.exe", "\\\\server\\share\\", "Quillo.exe"},
        {"\\Quillo\\Quillo.exe", "\\Quillo", "Quillo.exe"},
        {"/opt/quillo/quillo", "/opt/quillo", "quillo"},
        {"/opt//quillo//", "/opt", ""},
        {"/quillo", "/", "quillo"},
        {"/", std::nullopt, ""},
        // A backslash is part of a POSIX file name.
        {"/opt/a\\b/quillo", "/opt/a\\b", "quillo"},
        {"/opt/a\\b", "/opt", "a\\b"},
        {"quillo", std::nullopt, "quillo"},
        {"bin/quillo", "bin", "quillo"},
        {"", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::path_parent(c.path), c.parent) << c.path;
        EXPECT_EQ(platform::path_file_name(c.path), c.file_name) << c.path;
    }
}

TEST(Path, JoinUsesTheFoldersSeparator) {
    struct Case {
        const char* dir;
        const char* name;
        const char* joined;
    };
    // The name is joined with the directory's own separator, and no separator is added after a
    // bare drive, so "C:" with "x" gives "C:x". An absolute name replaces the directory, and an
    // empty directory gives the name alone.
    const Case cases[] = {
        {"C:\\Users\\u\\AppData\\Local", "app.torvane.desktop", "C:\\Users\\u\\AppData\\Local\\app.torvane.desktop"},
        {"C:\\", "x", "C:\\x"},
        {"C:", "x", "C:x"},
        {"C:/Users/u/", "x", "C:/Users/u/x"},
        {"C:\\Users", "D:\\other", "D:\\other"},
        {"\\\\server\\share", "x", "\\\\server\\share\\x"},
        {"/home/u/.config", "app.torvane.desktop", "/home/u/.config/app.torvane.desktop"},
        {"/home/u/", "x", "/home/u/x"},
        {"/home/u", "/etc/x", "/etc/x"},
        {"/home/u", "a\\b", "/home/u/a\\b"},
        {"", "x", "x"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::path_join(c.dir, c.name), c.joined) << c.dir << " + " << c.name;
}

}  // namespace
