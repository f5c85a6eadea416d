// The tray icon's folder: written where a base takes it, private, cleaned of
// the folders of ended processes, and gone once removed.
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/gtk/tray_icon_folder.h"

namespace fs = std::filesystem;

namespace {

// Creates a scratch folder named after the process id and the current test. It is cleared first,
// so leftovers of an earlier run with the same name cannot affect the test, and it is removed
// again when the test ends.
struct Bases {
    fs::path root;
    Bases() {
        root = fs::temp_directory_path() /
               ("tray-icon-folder-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    ~Bases() { fs::remove_all(root); }
};

// A 4×4 image with alpha and 8 bits per sample; the constructor fills every pixel, so the written
// PNG has defined content.
struct Pixbuf {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 4, 4);
    Pixbuf() { gdk_pixbuf_fill(pixbuf, 0x336699ff); }
    ~Pixbuf() { g_object_unref(pixbuf); }
};

// A pid that no process has any more: a child that has been reaped.
long ended_pid() {
    // The child exits at once and waitpid reaps it, so the returned pid belongs to no running
    // process when the caller uses it.
    pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

// Bases are tried in order. The missing path and the plain file are passed over, and the icon
// folder is made inside good, named with the program, "-tray-" and this process's id.
TEST(TrayIconFolder, FirstBaseThatTakesTheIconHoldsItPrivately) {
    Bases bases;
    Pixbuf image;
    const fs::path missing = bases.root / "missing", not_a_folder = bases.root / "file", good = bases.root / "good";
    std::ofstream(not_a_folder) << "x";
    fs::create_directory(good);
    auto icon = platform::gtk::write_tray_icon(image.pixbuf, "velmo",
                                               {missing.string(), not_a_folder.string(), good.string()});
    ASSERT_TRUE(icon) << icon.error().text;
    EXPECT_EQ(fs::path(icon->folder).parent_path(), good);
    EXPECT_TRUE(fs::path(icon->folder).filename().string().starts_with("velmo-tray-" + std::to_string(getpid()) + "-"));
    EXPECT_EQ(icon->file, (fs::path(icon->folder) / "velmo.png").string());
    EXPECT_GT(fs::file_size(icon->file), 0u);
    struct stat info {};
    ASSERT_EQ(stat(icon->folder.c_str(), &info), 0);
    // Masking with 0777 keeps only the permission bits, so the type bits of a directory do not
    // spoil the comparison.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A base that cannot hold the folder is not created as a side effect.
    EXPECT_FALSE(fs::exists(missing));

    // Removing twice must be harmless: the second call finds nothing, and the base is left empty.
    platform::gtk::remove_tray_icon(*icon);
    platform::gtk::remove_tray_icon(*icon);
    EXPECT_FALSE(fs::exists(icon->folder));
    EXPECT_TRUE(fs::is_empty(good));
}

TEST(TrayIconFolder, NoBaseTakesItIsAnError) {
    Bases bases;
    Pixbuf image;
    auto icon = platform::gtk::write_tray_icon(image.pixbuf, "velmo", {(bases.root / "missing").string()});
    ASSERT_FALSE(icon);
    // The message is a fixed prefix followed by the system text for a missing path.
    EXPECT_EQ(icon.error().text, "cannot create the tray icon folder: No such file or directory");
}

// Of five entries that match or resemble the name pattern, only the folder of an ended process
// with this program's prefix is removed. The removal happens as a side effect of write_tray_icon.
TEST(TrayIconFolder, FoldersOfEndedProcessesAreRemoved) {
    Bases bases;
    Pixbuf image;
    const fs::path base = bases.root;
    const std::string ended = "velmo-tray-" + std::to_string(ended_pid()) + "-abcdef";
    // getppid names the test's parent, which is still running, so its folder must survive.
    const std::string live = "velmo-tray-" + std::to_string(getppid()) + "-abcdef";
    const std::string other_program = "other-tray-" + std::to_string(ended_pid()) + "-abcdef";
    const std::string unnumbered = "velmo-tray-abcdef";
    for (const auto& name : {ended, live, other_program, unnumbered}) {
        fs::create_directory(base / name);
        std::ofstream(base / name / "velmo.png") << "x";
    }
    // A file of the folder's pattern is no folder of ours.
    const std::string file = "velmo-tray-" + std::to_string(ended_pid()) + "-ghijkl";
    std::ofstream(base / file) << "x";

    auto icon = platform::gtk::write_tray_icon(image.pixbuf, "velmo", {base.string()});
    ASSERT_TRUE(icon) << icon.error().text;
    EXPECT_FALSE(fs::exists(base / ended));
    for (const auto& name : {live, other_program, unnumbered, file}) EXPECT_TRUE(fs::exists(base / name)) << name;
    platform::gtk::remove_tray_icon(*icon);
}

// XDG_RUNTIME_DIR is the first base only while it has mode 0700. Opened to 0755, it is replaced by
// a folder velmo-runtime-<uid> made under TMPDIR.
TEST(TrayIconFolder, TheRuntimeFolderIsABaseOnlyWhenPrivate) {
    Bases bases;
    const fs::path runtime = bases.root / "runtime", tmp = bases.root / "tmp";
    fs::create_directories(runtime);
    fs::create_directories(tmp);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::chmod(runtime.c_str(), 0700);
    auto first = platform::gtk::tray_icon_bases("velmo");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front(), runtime.string());

    // Open to others: a private folder of the user's own in the temporary folder.
    ::chmod(runtime.c_str(), 0755);
    auto second = platform::gtk::tray_icon_bases("velmo");
    ::unsetenv("XDG_RUNTIME_DIR");
    ::unsetenv("TMPDIR");
    // The variables are unset before any assertion can return early, so a failure leaves later
    // tests with the usual environment.
    ASSERT_FALSE(second.empty());
    const fs::path own = tmp / ("velmo-runtime-" + std::to_string(getuid()));
    EXPECT_EQ(second.front(), own.string());
    struct stat info {};
    // lstat rather than stat, so a symbolic link at that path would be seen as a link and fail the
    // directory check.
    ASSERT_EQ(lstat(own.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

}  // namespace
