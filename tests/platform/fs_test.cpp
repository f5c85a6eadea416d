// Files, folders and text helpers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>

#include "platform/fs.h"

namespace {

namespace fs = std::filesystem;

// The system's own wording of a failure, where the test pins it: POSIX
// systems word it alike; on Windows any non-empty description will do.
#ifdef _WIN32
constexpr const char* SYSTEM_WORDED_MISSING = "";
constexpr const char* SYSTEM_WORDED_FOLDER = "";
#else
constexpr const char* SYSTEM_WORDED_MISSING = "No such file or directory";
constexpr const char* SYSTEM_WORDED_FOLDER = "Is a directory";
#endif
// With a non-empty reason the text must equal prefix plus reason exactly; with an empty reason it
// need only start with the prefix and carry at least one more character, which is how the empty
// Windows wordings above are handled.
void expect_error_text(const std::string& text, const std::string& prefix, const std::string& reason) {
    if (!reason.empty()) {
        EXPECT_EQ(text, prefix + reason);
        return;
    }
    EXPECT_TRUE(text.starts_with(prefix)) << text;
    EXPECT_GT(text.size(), prefix.size()) << text;
}

class Folder : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        // Two random draws go into the name so that runs sharing one temporary folder are unlikely
        // to pick the same subfolder; TearDown removes it with everything inside.
        dir_ = fs::temp_directory_path() / ("quillo-fs-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before the test reads it; binary mode keeps the bytes exactly as given.
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    fs::path dir_;
};

TEST_F(Folder, ReadsUtf8TextAndRefusesOtherBytes) {
    write("ok.json", "{\"k\": \"caf\xC3\xA9\"}");
    write("latin1.json", "{\"k\": \"caf\xE9\"}");
    write("surrogate.json", "\xED\xA0\x80");
    write("overlong.json", "\xC0\xAF");
    // Valid UTF-8 comes back byte for byte, while each of the three other files, going by their
    // names, holds bytes that are not valid UTF-8 and is refused.
    EXPECT_EQ(platform::read_file_to_string(path("ok.json")), "{\"k\": \"caf\xC3\xA9\"}");
    EXPECT_FALSE(platform::read_file_to_string(path("latin1.json")));
    EXPECT_FALSE(platform::read_file_to_string(path("surrogate.json")));
    EXPECT_FALSE(platform::read_file_to_string(path("overlong.json")));
    // A missing file is an error whose text is only required to be non-empty, not a particular
    // wording.
    auto missing = platform::read_file_to_string(path("missing.json"));
    ASSERT_FALSE(missing);
    EXPECT_FALSE(missing.error().text.empty());
    EXPECT_FALSE(platform::read_file_to_string(dir_.string()));  // a folder
}

// Only regular files are read, without blocking, and only up to a bound.
TEST_F(Folder, ReadsRegularFilesOnlyAndWithinTheirBound) {
    write("small", "12345");
#ifndef _WIN32
    // Links, device files and named pipes in folders are POSIX only here.
    fs::create_symlink(path("small"), path("link-to-file"));
    // A link to a device must be refused by its type, not by reading, since the 1 << 20 bound in
    // its case expects "not a regular file" rather than a size error.
    fs::create_symlink("/dev/zero", path("link-to-zero"));
    // Opening a named pipe for reading can wait for a writer, so this case only passes quickly if
    // the reader checks the type without blocking.
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
#endif
    fs::create_directory(path("folder"));
    // An empty bytes field means an error is expected, and its text is matched with an empty
    // prefix; the two "small" cases show the bound is inclusive: 5 bytes pass with bound 5 and
    // fail with bound 4.
    struct Case {
        std::string name;
        std::size_t bound;
        std::optional<std::string> bytes;  // none: an error
        std::string error;
    } cases[] = {
        {"small", 5, "12345", ""},
#ifndef _WIN32
        {"link-to-file", 5, "12345", ""},
#endif
        {"small", 4, std::nullopt, "the file is larger than 4 bytes"},
#ifndef _WIN32
        {"link-to-zero", 1 << 20, std::nullopt, "not a regular file"},
        {"fifo", 1 << 20, std::nullopt, "not a regular file"},
#endif
        {"folder", 1 << 20, std::nullopt, "Is a directory"},
        {"missing", 1 << 20, std::nullopt, SYSTEM_WORDED_MISSING},
    };
    for (const auto& c : cases) {
        // Names repeat across cases, so the trace marks which entry of the table failed.
        SCOPED_TRACE(c.name);
        auto r = platform::read_regular_file(path(c.name), c.bound);
        // ASSERT ends the whole test at the first mismatch, which keeps the next line from
        // dereferencing an empty optional.
        ASSERT_EQ(r.has_value(), c.bytes.has_value());
        if (r) EXPECT_EQ(*r, *c.bytes);
        else expect_error_text(r.error().text, "", c.error);
    }
}

TEST_F(Folder, ReplacesAFileWholeAndNeverWritesThroughALink) {
    write("entry", "old");
    ASSERT_TRUE(platform::replace_file(path("entry"), "new"));
    EXPECT_EQ(platform::read_file_to_string(path("entry")), "new");
    // After a success no file is left at the temporary name the test expects the write to go
    // through.
    EXPECT_FALSE(fs::exists(path("entry.tmp")));

#ifndef _WIN32
    // A link at the temporary name is removed, not written through (the
    // Windows build's file library makes no links).
    write("precious", "keep");
    // A link planted at the temporary name points at another file; the replace must remove the
    // link rather than write into its target.
    fs::create_symlink(path("precious"), path("entry.tmp"));
    ASSERT_TRUE(platform::replace_file(path("entry"), "newer"));
    EXPECT_EQ(platform::read_file_to_string(path("precious")), "keep");
    EXPECT_EQ(platform::read_file_to_string(path("entry")), "newer");
    EXPECT_FALSE(fs::is_symlink(path("entry.tmp")));
#endif

    // Something that cannot be replaced stays as it was, with no leftover.
    fs::create_directory(path("folder"));
    auto r = platform::replace_file(path("folder"), "x");
    ASSERT_FALSE(r);
    // The error text is "cannot replace " plus the path and ": ", followed by the system's wording
    // where it is pinned.
    expect_error_text(r.error().text, "cannot replace " + path("folder") + ": ", SYSTEM_WORDED_FOLDER);
    EXPECT_TRUE(fs::is_directory(path("folder")));
    EXPECT_FALSE(fs::exists(path("folder.tmp")));
    // A folder sitting at the temporary name makes the replace fail, and the target is then never
    // created.
    fs::create_directory(path("blocked.tmp"));
    EXPECT_FALSE(platform::replace_file(path("blocked"), "x"));
    EXPECT_FALSE(fs::exists(path("blocked")));
}

TEST_F(Folder, CreatesEveryMissingParentAndAcceptsAnExistingFolder) {
    auto deep = path("a/b/c");
    EXPECT_TRUE(platform::create_dir_all(deep));
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_TRUE(platform::create_dir_all(deep));
    write("file", "x");
    // A regular file at the path, or anywhere above it, makes creation fail even though an
    // existing folder is accepted.
    EXPECT_FALSE(platform::create_dir_all(path("file")));
    EXPECT_FALSE(platform::create_dir_all(path("file/below")));
}

TEST_F(Folder, AppendsWithoutTruncating) {
    write("log", "first\n");
    {
        // The inner scope ends this handle before the log is read back below.
        auto f = platform::open_append(path("log"));
        ASSERT_TRUE(f);
        EXPECT_TRUE(f->write("second\n"));
    }
    auto created = platform::open_append(path("new.log"));
    ASSERT_TRUE(created);
    // This handle is still open when its file is read back, so the test expects each write to
    // reach the file without closing.
    EXPECT_TRUE(created->write("one\n"));
    EXPECT_EQ(platform::read_file_to_string(path("log")), "first\nsecond\n");
    EXPECT_EQ(platform::read_file_to_string(path("new.log")), "one\n");
    // Opening for append does not create missing parent folders.
    EXPECT_FALSE(platform::open_append(path("no/such/folder/log")));
}

TEST(Text, TrimRemovesUnicodeWhiteSpaceOnly) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"  Alt+N\t\n", "Alt+N"},
        {"\xC2\xA0" "Alt+N" "\xE3\x80\x80", "Alt+N"},                // no-break space, ideographic space
        {"\xE2\x80\xA8x\xE2\x80\x89", "x"},                          // line separator, thin space
        {"\xE2\x80\x8B" "x", "\xE2\x80\x8B" "x"},                    // zero-width space is not white space
        {"a b", "a b"},
        {" \r\n\v\f ", ""},
        {"", ""},
        {"\xC3\xA9 ", "\xC3\xA9"},
    };
    // Trimming works at both ends only: inner spaces stay, an all-white input gives the empty
    // string, and the zero-width case shows that only white space is removed.
    for (const auto& c : cases) EXPECT_EQ(platform::str_trim(c.in), c.out) << c.in;
}

TEST(Text, ReplaceAllGoesLeftToRightWithoutOverlap) {
    // After "aa" matches at 0, scanning resumes at 2, where the single "a" left does not match,
    // giving "ba" rather than "bb".
    EXPECT_EQ(platform::str_replace_all("aaa", "aa", "b"), "ba");
    EXPECT_EQ(platform::str_replace_all("CommandOrControl+Shift", "CommandOrControl", "Ctrl"), "Ctrl+Shift");
    // An empty pattern leaves the input unchanged instead of matching everywhere.
    EXPECT_EQ(platform::str_replace_all("x", "", "y"), "x");
    EXPECT_EQ(platform::str_replace_all("", "a", "b"), "");
}

TEST(Text, PathJoin) {
    EXPECT_EQ(platform::path_join("/home/u/.config", "app.torvane.desktop"), "/home/u/.config/app.torvane.desktop");
    // A separator is added only when the base does not already end in one; an empty base gives the
    // name alone.
    EXPECT_EQ(platform::path_join("/home/u/", "x"), "/home/u/x");
    EXPECT_EQ(platform::path_join("", "x"), "x");
}

TEST(Clock, UnixTimeIsAfterThisCodeWasWritten) {
    auto now = platform::unix_time_now();
    ASSERT_TRUE(now);
    // Only a fixed lower bound is checked, so any clock reading above it passes.
    EXPECT_GT(*now, 1'700'000'000u);
}

}  // namespace
