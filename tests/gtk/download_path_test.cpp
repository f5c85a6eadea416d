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

TEST(ProposedDownloadPath, APlainNameInsideTheFolder) {
    TempFolder folder;
    EXPECT_EQ(platform::gtk::proposed_download_path(folder.path.string(), "../../.config/autostart/evil.desktop"),
              (folder.path / "evil.desktop").string());
}

TEST(ProposedDownloadPath, EveryKindOfEntryHoldsItsName) {
    TempFolder folder;
    folder.touch("report.pdf");
    fs::create_directory(folder.path / "notes.txt");
    // A link to nowhere and a link to a folder entry alike.
    fs::create_symlink(folder.path / "missing-target", folder.path / "dangling.txt");
    fs::create_symlink(folder.path / "report.pdf", folder.path / "linked.pdf");
    struct Case {
        std::string suggested, expected;
    } cases[] = {
        {"report.pdf", "report (1).pdf"},
        {"notes.txt", "notes (1).txt"},
        {"dangling.txt", "dangling (1).txt"},
        {"linked.pdf", "linked (1).pdf"},
        {"free.txt", "free.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::gtk::proposed_download_path(folder.path.string(), c.suggested),
                  (folder.path / c.expected).string())
            << "suggested: " << c.suggested;
    EXPECT_TRUE(fs::is_symlink(folder.path / "dangling.txt"));
    EXPECT_FALSE(fs::exists(folder.path / "missing-target"));
}

TEST(ProposedDownloadPath, ALongNameFitsTheFileSystem) {
    TempFolder folder;
    const std::string suggested = std::string(296, 'n') + ".pdf";
    std::string path = platform::gtk::proposed_download_path(folder.path.string(), suggested);
    ASSERT_TRUE(path.ends_with(".pdf")) << path;
    // The name can be created where the download goes.
    std::ofstream(path) << "x";
    EXPECT_TRUE(fs::is_regular_file(path)) << path;
}

}  // namespace
