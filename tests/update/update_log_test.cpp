// The update log's two lines, byte for byte.
#include <ctime>

#include "src/update_log.h"
#include "tests/update/update_harness.h"

namespace quillo::testing {
namespace {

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
    EXPECT_NE(sim::stderr_text().find("[updater] first\n[updater] \n[updater] two\nlines\r\n\n"), std::string::npos)
        << sim::stderr_text();
    std::string text = update_test::read_file(log_file());
    // Three lines as written: stamp, space, message, line feed.
    std::vector<std::string> messages{"first", "", "two\nlines\r\n"};
    std::size_t pos = 0;
    for (const auto& m : messages) {
        auto space = text.find(' ', pos);
        ASSERT_NE(space, std::string::npos) << text;
        auto stamp = text.substr(pos, space - pos);
        auto seconds = std::stoll(stamp);
        EXPECT_EQ(std::to_string(seconds), stamp);
        EXPECT_GE(seconds, before);
        EXPECT_LE(seconds, after);
        EXPECT_EQ(text.substr(space + 1, m.size() + 1), m + "\n");
        pos = space + 1 + m.size() + 1;
    }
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
        std::filesystem::remove_all(log_file().parent_path());
        c.arrange(log_file());
        updater_log(captured_app(), "message " + c.name);
        EXPECT_NE(sim::stderr_text().find("[updater] message " + c.name + "\n"), std::string::npos);
        EXPECT_FALSE(std::filesystem::is_regular_file(log_file()));
    }
    EXPECT_TRUE(sim::running());
}

}  // namespace
}  // namespace quillo::testing
