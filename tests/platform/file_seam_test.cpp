// The file seam's contract, the same on every system: create-new, no-follow,
// atomic replace, bounded reads and UTF-8 names.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <atomic>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include "platform/fs.h"
#include "platform/native_file.h"
#include "platform/process.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;
using platform::fs_path;
using platform::path_join;
using platform::path_text;
using platform::native::FileErrorKind;

// Names with letters outside ASCII, as a user's folder may hold them.
constexpr const char* NON_ASCII_NAMES[] = {
    "Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m",         // Zoë Ångström
    "\xE6\x9D\xB1\xE4\xBA\xAC",                  // 東京
    "\xD0\x9C\xD0\xB0\xD1\x80\xD0\xB8\xD1\x8F",  // Мария
    "emoji \xF0\x9F\x98\x80",                    // a letter outside the BMP
};

// Gives each test a fresh folder under the temporary directory. The folder is named after the test
// plus a process-wide counter, so no two fixtures in one run share it, and any leftover of that
// name is removed first.
class FileSeamTest : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> counter{0};
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = fs::temp_directory_path() /
                fs_path(std::string("quillo-file-seam-") + info->name() + "-" + std::to_string(counter++));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override {
        std::error_code ec;
        // Errors are ignored so that a folder that cannot be removed does not fail the test.
        fs::remove_all(root_, ec);
    }

public:
    // The UTF-8 path of name inside the test's folder, in the form the platform functions take.
    std::string at(std::string_view name) const { return path_join(path_text(root_), name); }
    void put(std::string_view name, std::string_view bytes) const {
        // Goes through create-new, so put fails on an existing name and serves only fresh names.
        auto file = platform::native::file_create_new(at(name));
        ASSERT_TRUE(file.has_value()) << file.error().message;
        ASSERT_TRUE(file->write(bytes).has_value());
        ASSERT_TRUE(file->close().has_value());
    }
    std::string content(std::string_view name) const {
        // Reads up to 1 MiB and turns a failure into "<message>", so a failed comparison shows the
        // error text.
        auto bytes = platform::native::file_read_regular(at(name), 1 << 20);
        return bytes ? *bytes : "<" + bytes.error().message + ">";
    }
    // A link at `name` to `target`; false where the system lets this user
    // make none (Windows without the right to).
    bool link(std::string_view name, std::string_view target) const {
        std::error_code ec;
        // std::filesystem takes the target first and the new link's name second.
        fs::create_symlink(fs_path(at(target)), fs_path(at(name)), ec);
        return !ec;
    }

protected:
    fs::path root_;
};

TEST_F(FileSeamTest, CreateNewRefusesEveryExistingNameAndNeverWritesThroughALink) {
    struct Case {
        const char* name;
        // Builds whatever sits at "target" before the create. Returning false skips the case.
        std::function<bool(FileSeamTest&)> arrange;  // false: not possible here
    };
    const Case cases[] = {
        {"a file", [](FileSeamTest& t) { t.put("target", "old"); return true; }},
        {"a folder", [](FileSeamTest& t) { return fs::create_directory(fs_path(t.at("target"))); }},
        {"a link to a file", [](FileSeamTest& t) { t.put("linked", "old"); return t.link("target", "linked"); }},
        {"a link to nothing", [](FileSeamTest& t) { return t.link("target", "missing"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from an empty folder, so nothing an earlier case arranged remains.
        fs::remove_all(root_);
        fs::create_directories(root_);
        if (!c.arrange(*this)) continue;
        auto file = platform::native::file_create_new(at("target"));
        ASSERT_FALSE(file.has_value());
        // All four, the dangling link included, are refused as Exists. The create neither follows
        // the link nor replaces it.
        EXPECT_EQ(file.error().kind, FileErrorKind::Exists) << file.error().message;
        EXPECT_FALSE(file.error().message.empty());
        // Nothing was made or changed behind the name.
        EXPECT_FALSE(fs::exists(fs_path(at("missing"))));
        // Only the link-to-file case makes "linked", and its contents must still be the old bytes.
        if (fs::exists(fs_path(at("linked")))) {
            EXPECT_EQ(content("linked"), "old");
        }
    }
    auto fresh = platform::native::file_create_new(at("fresh"));
    ASSERT_TRUE(fresh.has_value()) << fresh.error().message;
    ASSERT_TRUE(fresh->write("new").has_value());
    ASSERT_TRUE(fresh->sync().has_value());
    ASSERT_TRUE(fresh->close().has_value());
    // After close, the handle reports that it is no longer open.
    EXPECT_FALSE(fresh->is_open());
    EXPECT_EQ(content("fresh"), "new");
}

TEST_F(FileSeamTest, ReplaceSwapsTheWholeFileOrLeavesBothAsTheyWere) {
    put("settings.json", "old");
    put("settings.json.tmp", "new");
    // The temporary takes the target's place and no longer exists afterwards.
    ASSERT_TRUE(platform::native::file_replace(at("settings.json.tmp"), at("settings.json")).has_value());
    EXPECT_EQ(content("settings.json"), "new");
    EXPECT_FALSE(fs::exists(fs_path(at("settings.json.tmp"))));

    // A missing source, and a folder in the way: an error, nothing moved.
    auto missing = platform::native::file_replace(at("absent"), at("settings.json"));
    EXPECT_FALSE(missing.has_value());
    EXPECT_EQ(content("settings.json"), "new");
    fs::create_directories(fs_path(at("busy")) / "inside");
    put("busy.tmp", "newer");
    // The target is a folder with an entry, so the replace fails and both sides stay as they were:
    // the source keeps "newer" and the folder keeps "inside".
    EXPECT_FALSE(platform::native::file_replace(at("busy.tmp"), at("busy")).has_value());
    EXPECT_EQ(content("busy.tmp"), "newer");
    EXPECT_TRUE(fs::is_directory(fs_path(at("busy")) / "inside"));
}

TEST_F(FileSeamTest, ReplaceFileKeepsTheOldFileAndNoTemporaryWhenItFails) {
    // A stale temporary is taken over; a link there is removed, not followed.
    put("state.json", "old");
    put("state.json.tmp", "stale");
    // replace_file stages the bytes under the target's name plus ".tmp". A stale file there is
    // taken over rather than blocking the write.
    ASSERT_TRUE(platform::replace_file(at("state.json"), "new").has_value());
    EXPECT_EQ(content("state.json"), "new");
    put("victim", "keep");
    // Where the link cannot be made, this part is skipped.
    if (link("state.json.tmp", "victim")) {
        ASSERT_TRUE(platform::replace_file(at("state.json"), "newer").has_value());
        EXPECT_EQ(content("state.json"), "newer");
        // The bytes went into a new file at the temporary name, not through the link, so victim is
        // unchanged.
        EXPECT_EQ(content("victim"), "keep");
    }
    // A folder holding the name cannot be replaced by a file.
    fs::create_directories(fs_path(at("taken")) / "inside");
    auto r = platform::replace_file(at("taken"), "bytes");
    ASSERT_FALSE(r.has_value());
    // The error text names the path it failed on.
    EXPECT_NE(r.error().text.find(at("taken")), std::string::npos) << r.error().text;
    EXPECT_TRUE(fs::is_directory(fs_path(at("taken")) / "inside"));
    // A failed replace leaves no temporary behind.
    EXPECT_FALSE(fs::exists(fs_path(at("taken.tmp"))));
}

TEST_F(FileSeamTest, ReadsOnlyRegularFilesWithinTheBound) {
    put("exact", std::string(16, 'x'));
    fs::create_directory(fs_path(at("folder")));
    struct Case {
        const char* name;
        std::size_t bound;
        std::optional<FileErrorKind> error;  // none: read whole
    };
    // A bound equal to the size reads the file, and one byte less is TooLarge. A folder is
    // IsDirectory, and a missing file falls under Other.
    const Case cases[] = {
        {"exact", 16, std::nullopt},
        {"exact", 15, FileErrorKind::TooLarge},
        {"folder", 16, FileErrorKind::IsDirectory},
        {"missing", 16, FileErrorKind::Other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " bound " << c.bound);
        auto bytes = platform::native::file_read_regular(at(c.name), c.bound);
        if (!c.error) {
            ASSERT_TRUE(bytes.has_value()) << bytes.error().message;
            EXPECT_EQ(*bytes, std::string(16, 'x'));
        } else {
            ASSERT_FALSE(bytes.has_value());
            EXPECT_EQ(bytes.error().kind, *c.error);
        }
    }
    // The messages shown for them.
    EXPECT_EQ(platform::read_regular_file(at("exact"), 15).error().text, "the file is larger than 15 bytes");
    EXPECT_FALSE(platform::read_regular_file(at("missing"), 15).error().text.empty());
}

TEST_F(FileSeamTest, AppendCreatesOrExtendsAndPrivateFoldersAreNew) {
    for (int round = 0; round < 2; ++round) {
        // Each round opens anew. The first creates the file, and the second appends to it rather
        // than truncating.
        auto log = platform::open_append(at("updater.log"));
        ASSERT_TRUE(log.has_value()) << log.error().text;
        ASSERT_TRUE(log->write(round == 0 ? "one\n" : "two\n").has_value());
    }
    EXPECT_EQ(content("updater.log"), "one\ntwo\n");

    ASSERT_TRUE(platform::native::dir_create_private(at("private")).has_value());
    EXPECT_TRUE(fs::is_directory(fs_path(at("private"))));
    // dir_create_private only creates: a second call on the same name fails as Exists.
    auto again = platform::native::dir_create_private(at("private"));
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().kind, FileErrorKind::Exists);
}

// Lines appended whole: a line after a partial one (a cut-off write of
// someone else) starts a line of its own; what is not a regular file is not
// opened, and the open never waits (a FIFO without a reader).
TEST_F(FileSeamTest, AppendedLinesStartLinesOfTheirOwnInRegularFilesOnly) {
    put("partial.log", "one\ntwo without its end");
    {
        auto log = platform::open_append(at("partial.log"));
        ASSERT_TRUE(log.has_value()) << log.error().text;
        // The file ends mid-line, so the first append_line adds a newline before "three". The
        // second finds a newline at the end and adds none.
        ASSERT_TRUE(log->append_line("three\n").has_value());
        ASSERT_TRUE(log->append_line("four\n").has_value());
    }
    EXPECT_EQ(content("partial.log"), "one\ntwo without its end\nthree\nfour\n");
    {
        auto log = platform::open_append(at("new.log"));
        ASSERT_TRUE(log.has_value()) << log.error().text;
        // A new, empty file gets no leading newline.
        ASSERT_TRUE(log->append_line("first\n").has_value());
    }
    EXPECT_EQ(content("new.log"), "first\n");

    fs::create_directories(fs_path(at("folder.log")));
    auto folder = platform::native::file_open_append(at("folder.log"));
    // A folder is refused on every system, but its error kind is checked only outside Windows.
    ASSERT_FALSE(folder.has_value());
#ifndef _WIN32
    EXPECT_EQ(folder.error().kind, FileErrorKind::IsDirectory);
    // mkfifo makes the pipe with owner-only access, and nothing opens it for reading. Reaching the
    // check at all shows that the open returned.
    ASSERT_EQ(::mkfifo(at("fifo.log").c_str(), 0600), 0);
    auto fifo = platform::native::file_open_append(at("fifo.log"));
    ASSERT_FALSE(fifo.has_value());
    EXPECT_EQ(fifo.error().kind, FileErrorKind::NotRegular);
    // The wrapper's message for the same refusal.
    EXPECT_EQ(platform::open_append(at("fifo.log")).error().text, "not a regular file");
#endif
}

TEST(PathText, IsUtf8AndNeverThrows) {
    // A plain UTF-8 name converts to a path and back unchanged.
    EXPECT_EQ(path_text(fs_path(NON_ASCII_NAMES[0])), NON_ASCII_NAMES[0]);
#ifdef _WIN32
    // NTFS names are UTF-16 that need not be valid: an unpaired surrogate
    // becomes U+FFFD, as in the program's arguments.
    EXPECT_EQ(path_text(fs::path(std::wstring(L"C:\\Users\\a") + wchar_t(0xD800) + L"b")),
              "C:\\Users\\a\xEF\xBF\xBD" "b");
    // A trailing lone low surrogate is replaced in the same way.
    EXPECT_EQ(path_text(fs::path(std::wstring(L"x") + wchar_t(0xDC00))), "x\xEF\xBF\xBD");
    // The working folder of such a name, where the system can make one.
    const std::wstring folder = fs::temp_directory_path().wstring() + L"quillo-lone-" +
                                std::to_wstring(GetCurrentProcessId()) + wchar_t(0xD800);
    // Some systems refuse such a name. The test then ends here with only the conversions checked.
    if (!CreateDirectoryW(folder.c_str(), nullptr)) {
        std::cerr << "no folder whose name holds an unpaired surrogate here; the conversion is tested alone\n";
        return;
    }
    // 32768 wide characters covers the longest Windows path. The buffer is then cut to the length
    // the call returns.
    std::wstring before(32768, L'\0');
    before.resize(GetCurrentDirectoryW(DWORD(before.size()), before.data()));
    const bool entered = SetCurrentDirectoryW(folder.c_str());
    std::wstring now(32768, L'\0');
    now.resize(GetCurrentDirectoryW(DWORD(now.size()), now.data()));
    auto dir = platform::current_dir();
    // The old working folder is restored and the test folder removed before any assertion, so a
    // failure cannot leave the process inside it.
    SetCurrentDirectoryW(before.c_str());
    RemoveDirectoryW(folder.c_str());
    ASSERT_TRUE(entered);
    ASSERT_TRUE(dir.has_value()) << dir.error().text;
    EXPECT_TRUE(platform::utf8_is_valid(*dir)) << *dir;
    // current_dir must match the lossy UTF-16 conversion of what the system itself reports.
    EXPECT_EQ(*dir, platform::utf16_to_utf8_lossy(std::u16string(now.begin(), now.end())));
#endif
}

TEST_F(FileSeamTest, NonAsciiNamesRoundTrip) {
    for (const char* name : NON_ASCII_NAMES) {
        SCOPED_TRACE(name);
        // A user folder of that name, with the files the shell keeps in it.
        const std::string folder = at(name);
        // create_dir_all makes the user folder and its Quillo child in one call.
        ASSERT_TRUE(platform::create_dir_all(path_join(folder, "Quillo")).has_value());
        const std::string settings = path_join(path_join(folder, "Quillo"), "settings.json");
        ASSERT_TRUE(platform::replace_file(settings, "{}").has_value());
        EXPECT_EQ(platform::read_file_to_string(settings).value_or("<unread>"), "{}");
        auto log = platform::open_append(path_join(path_join(folder, "Quillo"), std::string(name) + ".log"));
        ASSERT_TRUE(log.has_value()) << log.error().text;
        ASSERT_TRUE(log->write("line\n").has_value());

        // The system lists the names as they were given.
        std::set<std::string> listed;
        // Lists entries through std::filesystem, apart from the platform functions, and converts
        // each filename back to UTF-8.
        for (const auto& entry : fs::directory_iterator(fs_path(path_join(folder, "Quillo"))))
            listed.insert(path_text(entry.path().filename()));
        EXPECT_EQ(listed, (std::set<std::string>{"settings.json", std::string(name) + ".log"}));
        // The folder's own last component also converts back to the original name.
        EXPECT_EQ(path_text(fs_path(folder).filename()), name);
    }
}

}  // namespace
