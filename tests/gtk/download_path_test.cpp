// Where a download goes: the suggested name comes from the server and must
// never leave the download folder nor replace a file that is there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/gtk/web_context.h"

namespace fs = std::filesystem;

namespace {

struct TempFolder {
    fs::path path;
    TempFolder() {
        path = fs::temp_directory_path() / ("download-path-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempFolder() { fs::remove_all(path); }
    void touch(const std::string& name) const { std::ofstream(path / name) << "x"; }
};

TEST(ProposedDownloadPath, KeepsOnlyAPlainNameInsideTheFolder) {
    TempFolder folder;
    struct Case {
        std::string suggested, expected;
    } cases[] = {
        {"report.pdf", "report.pdf"},
        {"../../.config/autostart/evil.desktop", "evil.desktop"},
        {"/etc/passwd", "passwd"},
        {"a\\b\\c.txt", "c.txt"},
        {"line\nbreak\x01.txt", "linebreak.txt"},
        {"", "download"},
        {".", "download"},
        {"..", "download"},
        {"dir/", "download"},
        {"notes (final).txt", "notes (final).txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::gtk::proposed_download_path(folder.path.string(), c.suggested),
                  (folder.path / c.expected).string())
            << "suggested: " << c.suggested;
}

TEST(ProposedDownloadPath, NumbersTheNameWhenTheFileExists) {
    TempFolder folder;
    folder.touch("report.pdf");
    EXPECT_EQ(platform::gtk::proposed_download_path(folder.path.string(), "report.pdf"),
              (folder.path / "report (1).pdf").string());
    folder.touch("report (1).pdf");
    EXPECT_EQ(platform::gtk::proposed_download_path(folder.path.string(), "report.pdf"),
              (folder.path / "report (2).pdf").string());
    // A leading dot starts the name, not an extension.
    folder.touch(".profile");
    EXPECT_EQ(platform::gtk::proposed_download_path(folder.path.string(), ".profile"),
              (folder.path / ".profile (1)").string());
    folder.touch("archive.tar.gz");
    EXPECT_EQ(platform::gtk::proposed_download_path(folder.path.string(), "archive.tar.gz"),
              (folder.path / "archive.tar (1).gz").string());
}

}  // namespace
