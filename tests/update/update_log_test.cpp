// The update log's two lines, byte for byte.
#include <ctime>
#include <future>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "src/update_log.h"
#include "tests/update/update_harness.h"

namespace quillo::testing {
namespace {

// Checks updater_log. Each call writes "[updater] ", the message and a line feed to standard
// error. It also appends to the log file a line of decimal epoch seconds, a space, the unchanged
// message and a line feed. The fixture answers the manifest with 204, so the start-up pass ends
// quietly and the log file starts out absent. Further tests make the file unopenable, leave the
// log folder unresolved or put a FIFO in its place. In each case the standard-error line still
// appears and the program keeps running.
class UpdateLog : public UpdateScenario {
protected:
    void SetUp() override {
        UpdateScenario::SetUp();
        server().set_status(MANIFEST_PATH, 204);
        start_harness();
    }
};

TEST_F(UpdateLog, LinesGoToStandardErrorAndTheFileUnchanged) {
    auto before = std::time(nullptr);
    updater_log(captured_app(), "first");
    updater_log(captured_app(), "");
    updater_log(captured_app(), "two\nlines\r\n");
    auto after = std::time(nullptr);
    // Messages are passed through verbatim, embedded line breaks included, and each is followed by
    // one extra line feed.
    EXPECT_NE(sim::stderr_text().find("[updater] first\n[updater] \n[updater] two\nlines\r\n\n"), std::string::npos)
        << sim::stderr_text();
    std::string text = update_test::read_file(log_file());
    // Three lines as written: stamp, space, message, line feed.
    std::vector<std::string> messages{"first", "", "two\nlines\r\n"};
    // Messages can contain line feeds, so the walk steps by each known message length instead of
    // splitting on '\n'.
    std::size_t pos = 0;
    for (const auto& m : messages) {
        auto space = text.find(' ', pos);
        ASSERT_NE(space, std::string::npos) << text;
        auto stamp = text.substr(pos, space - pos);
        auto seconds = std::stoll(stamp);
        // Round-tripping the stamp rejects leading zeros, signs or padding; it must also fall
        // between the times taken around the calls.
        EXPECT_EQ(std::to_string(seconds), stamp);
        EXPECT_GE(seconds, before);
        EXPECT_LE(seconds, after);
        EXPECT_EQ(text.substr(space + 1, m.size() + 1), m + "\n");
        pos = space + 1 + m.size() + 1;
    }
    // Nothing follows the three lines.
    EXPECT_EQ(pos, text.size());
}

TEST_F(UpdateLog, AnUnopenableFileStillGivesTheStandardErrorLine) {
    struct Case { std::string name; std::function<void(const std::filesystem::path&)> arrange; };
    const Case cases[] = {
        {"log file is a folder", [](const std::filesystem::path& file) { std::filesystem::create_directories(file); }},
        {"logs folder is a file", [](const std::filesystem::path& file) {
             std::filesystem::create_directories(file.parent_path().parent_path());
             update_test::write_file(file.parent_path(), "not a folder");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no logs folder, so the previous case's arrangement is gone.
        std::filesystem::remove_all(log_file().parent_path());
        c.arrange(log_file());
        updater_log(captured_app(), "message " + c.name);
        EXPECT_NE(sim::stderr_text().find("[updater] message " + c.name + "\n"), std::string::npos);
        // The entry in the way is left as it is; no regular file replaces it.
        EXPECT_FALSE(std::filesystem::is_regular_file(log_file()));
    }
    EXPECT_TRUE(sim::running());
}

// The standard-error line comes first and always, also where the log
// folder cannot be resolved.
class UpdateLogWithoutFolder : public UpdateScenario {
protected:
    void SetUp() override {
        UpdateScenario::SetUp();
        server().set_status(MANIFEST_PATH, 204);
        harness_options.local_data_folder_unknown = true;
        start_harness();
    }
};

TEST_F(UpdateLogWithoutFolder, TheStandardErrorLineIsWrittenAllTheSame) {
    updater_log(captured_app(), "no folder for the log");
    EXPECT_EQ(updater_stderr(), std::vector<std::string>{"[updater] no folder for the log"});
    // With the data folder unknown, nothing is created under the home folder's .local.
    EXPECT_FALSE(std::filesystem::exists(home_ / ".local"));
    EXPECT_TRUE(sim::running());
}

// A FIFO where the log file belongs is not opened for writing (no reader
// would ever take the line): the call returns at once, writing nothing.
TEST_F(UpdateLog, AFifoInPlaceOfTheFileIsLeftAlone) {
#ifdef _WIN32
    GTEST_SKIP() << "FIFOs are POSIX files";
#else
    std::filesystem::create_directories(log_file().parent_path());
    ASSERT_EQ(::mkfifo(log_file().c_str(), 0600), 0);
    // Runs on another thread, so a writer blocked in open cannot hang the test.
    auto call = std::async(std::launch::async, [&] { updater_log(captured_app(), "into a fifo"); });
    const bool prompt = call.wait_for(5s) == std::future_status::ready;
    if (!prompt) {
        // Let a blocked open go: a reader comes.
        const int reader = ::open(log_file().c_str(), O_RDONLY | O_NONBLOCK);
        call.wait();
        ::close(reader);
    }
    EXPECT_TRUE(prompt);
    EXPECT_NE(sim::stderr_text().find("[updater] into a fifo\n"), std::string::npos);
    // The FIFO is still in place and has not been replaced by a file.
    EXPECT_EQ(std::filesystem::status(log_file()).type(), std::filesystem::file_type::fifo);
#endif
}

}  // namespace
}  // namespace quillo::testing
