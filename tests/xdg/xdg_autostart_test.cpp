// The launch-at-login rules as an XDG autostart entry.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "platform/xdg/autostart.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Returns the whole file as one string; a file that cannot be opened yields an empty string.
std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class XdgAutostartTest : public ::testing::Test {
protected:
    // A folder per process under the test temp directory, so concurrent test processes do not
    // share entries; SetUp and TearDown remove its parent, so the autostart folder itself is
    // absent when each test starts.
    fs::path dir = fs::path(::testing::TempDir()) / ("xdg-autostart-" + std::to_string(::getpid())) / "autostart";
    // The executable path contains a space, which the Exec line must quote.
    AutostartCommand cmd{"Quillo", "/opt/My Apps/quillo", {"--hidden"}};
    // Declared after dir and cmd, so both are already initialized when the service is built from
    // them.
    XdgAutostart service{dir.string(), cmd};

    void SetUp() override { fs::remove_all(dir.parent_path()); }
    void TearDown() override { fs::remove_all(dir.parent_path()); }
    // Writes entry text directly, bypassing the service, creating the folder when needed and
    // overwriting any earlier text.
    void write_entry(const std::string& text) {
        fs::create_directories(dir);
        std::ofstream(dir / "Quillo.desktop") << text;
    }
};

TEST_F(XdgAutostartTest, EnableWritesAnEntryThatStartsTheQuotedPathHidden) {
    ASSERT_EQ(service.is_enabled(), false);
    ASSERT_TRUE(service.enable());
    EXPECT_EQ(service.entry_path(), (dir / "Quillo.desktop").string());
    std::string text = slurp(dir / "Quillo.desktop");
    EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(text.find("\nExec=\"/opt/My Apps/quillo\" --hidden\n"), std::string::npos) << text;
    // A successful enable leaves no temporary file beside the entry.
    EXPECT_FALSE(fs::exists(dir / "Quillo.desktop.tmp"));
    EXPECT_EQ(service.is_enabled(), true);

    ASSERT_TRUE(service.disable());
    EXPECT_FALSE(fs::exists(dir / "Quillo.desktop"));
    EXPECT_EQ(service.is_enabled(), false);
    // Disabling with no entry present still succeeds.
    EXPECT_TRUE(service.disable());
}

// Only keys inside the Desktop Entry group count, as the last case shows with Hidden placed under
// another group; spaces around the equals sign are allowed, and either key set to false turns the
// entry off.
TEST_F(XdgAutostartTest, EntriesMarkedHiddenOrDisabledReadAsOff) {
    struct Case {
        const char* text;
        bool on;
    } cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=x\n", true},
        {"[Desktop Entry]\nHidden=true\nExec=x\n", false},
        {"[Desktop Entry]\nHidden=false\nExec=x\n", true},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled = false\n", false},
        {"[Other]\nHidden=true\n[Desktop Entry]\nExec=x\n", true},
    };
    for (const auto& c : cases) {
        write_entry(c.text);
        EXPECT_EQ(service.is_enabled(), c.on) << c.text;
    }
    // Enabling replaces a disabled entry with an enabled one.
    ASSERT_TRUE(service.enable());
    EXPECT_EQ(service.is_enabled(), true);
}

// The expectations are C++ literals: a quote in the path becomes two backslashes and a quote, a
// dollar sign two backslashes and the sign, a backslash four backslashes, and a percent sign two;
// the path is always quoted, and an argument only when it holds a space.
TEST(XdgExecLine, QuotesAndEscapesByTheDesktopEntryRules) {
    struct Case {
        AutostartCommand cmd;
        const char* exec;
    } cases[] = {
        {{"Quillo", "/usr/bin/quillo", {"--hidden"}}, "\"/usr/bin/quillo\" --hidden"},
        {{"Quillo", "/opt/a \"b\"/q", {}}, "\"/opt/a \\\\\"b\\\\\"/q\""},
        {{"Quillo", "/opt/$HOME/q", {}}, "\"/opt/\\\\$HOME/q\""},
        {{"Quillo", "/opt/100%/q", {}}, "\"/opt/100%%/q\""},
        {{"Quillo", "/opt/back\\slash/q", {}}, "\"/opt/back\\\\\\\\slash/q\""},
        {{"Quillo", "/q", {"two words"}}, "\"/q\" \"two words\""},
    };
    for (const auto& c : cases) EXPECT_EQ(xdg_exec_line(c.cmd), c.exec) << c.cmd.exe_path;
}

// Something other than a file under the entry's name is no entry. A toggle
// (query, enable, query again) then meets exactly one failure, or replaces
// it, and never blocks or reads without end.
TEST_F(XdgAutostartTest, NonFileAtTheEntryNameReadsAsOff) {
    const fs::path entry = dir / "Quillo.desktop";
    struct Case {
        const char* name;
        void (*make)(const fs::path&);
        // Holds the error text expected after the entry path when enabling must fail.
        std::optional<std::string> enable_error;  // none: enabling replaces it
    } cases[] = {
        {"folder", [](const fs::path& p) { fs::create_directories(p); }, ": Is a directory"},
        {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, std::nullopt},
        {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh folder holding only the non-file at the entry name.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // A failing ASSERT inside make ends only that lambda, not the test.
        c.make(entry);
        EXPECT_EQ(service.is_enabled(), false);
        auto r = service.enable();
        // A folder cannot be replaced: enable fails, the folder stays and the state reads off; a
        // fifo or a link is replaced by a regular file.
        if (c.enable_error) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().text, "cannot replace " + entry.string() + *c.enable_error);
            EXPECT_TRUE(fs::is_directory(entry));
            EXPECT_EQ(service.is_enabled(), false);
        } else {
            ASSERT_TRUE(r) << r.error().text;
            // symlink_status checks the entry itself, so a link left pointing at /dev/zero does
            // not count as a regular file.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(entry)));
            EXPECT_EQ(service.is_enabled(), true);
        }
        // symlink_status also catches a dangling link left at the temporary name.
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "Quillo.desktop.tmp")));
    }
}

// A link already sitting at the temporary name points at a file outside the folder; enabling must
// succeed without writing through it and leave no link behind.
TEST_F(XdgAutostartTest, LinkAtTheTemporaryNameNeverTruncatesItsTarget) {
    fs::create_directories(dir);
    const fs::path precious = dir.parent_path() / "precious";
    std::ofstream(precious) << "the user's own file";
    fs::create_symlink(precious, dir / "Quillo.desktop.tmp");
    ASSERT_TRUE(service.enable());
    EXPECT_EQ(slurp(precious), "the user's own file");
    EXPECT_EQ(service.is_enabled(), true);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "Quillo.desktop.tmp")));
}

TEST_F(XdgAutostartTest, OversizedEntryIsAnErrorNotARead) {
    // 64 KiB of padding after a valid entry: the query must return an error mentioning "larger
    // than" instead of a state.
    write_entry("[Desktop Entry]\nExec=x\n" + std::string(64 * 1024, '#'));
    auto r = service.is_enabled();
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().text.find("larger than"), std::string::npos) << r.error().text;
}

TEST_F(XdgAutostartTest, FolderThatCannotBeMadeIsAnErrorAndLeavesNothing) {
    // The autostart folder's place is taken by a file.
    fs::create_directories(dir.parent_path());
    // A regular file takes the folder's place, so the folder cannot be created; enabling must fail
    // with a non-empty message and leave the file as it was, while the query still reads off
    // rather than failing.
    std::ofstream(dir) << "not a folder";
    auto r = service.enable();
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().text.empty());
    EXPECT_TRUE(fs::is_regular_file(dir));
    EXPECT_EQ(service.is_enabled(), false);
}

}  // namespace
