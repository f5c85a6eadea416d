// The update log on a full disk: a line that the disk stops part-way is
// taken back, so the file holds whole lines only and the next line starts
// on a line of its own. The disk is a small file system of the test's own
// (a tmpfs in a private mount namespace), which needs root.
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <regex>

#include "src/update_log.h"
#include "tests/update/update_harness.h"

namespace quillo::testing {
namespace {

class UpdateLogFullDisk : public UpdateScenario {
protected:
    void TearDown() override {
#ifndef _WIN32
        if (mounted_) ::umount2(log_file().parent_path().c_str(), MNT_DETACH);
#endif
        UpdateScenario::TearDown();
    }
    bool mounted_ = false;
};

TEST_F(UpdateLogFullDisk, AWriteTheDiskStopsLeavesWholeLinesOnly) {
#ifdef _WIN32
    GTEST_SKIP() << "makes its small file system with Linux mount namespaces";
#else
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small file system of its own (tmpfs in a private mount namespace)";
    // Before any thread exists, so that every thread of the program sees it.
    if (::unshare(CLONE_NEWNS) != 0) GTEST_SKIP() << "no private mount namespace here: " << std::strerror(errno);
    ASSERT_EQ(::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
    server().set_status(MANIFEST_PATH, 204);
    start_harness();
    const auto logs = log_file().parent_path();
    std::filesystem::create_directories(logs);
    ASSERT_EQ(::mount("tmpfs", logs.c_str(), "tmpfs", 0, "size=16k,mode=0700"), 0) << std::strerror(errno);
    mounted_ = true;

    // A first line that leaves a few dozen bytes of its page free.
    const std::string first(4040, 'a');
    updater_log(captured_app(), first);
    const std::string after_first = update_test::read_file(log_file());
    ASSERT_EQ(after_first.size() % 4096 > 0 && after_first.size() < 4096, true) << after_first.size();
    // The rest of the file system is taken.
    const auto filler = logs / "filler";
    {
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    }
    // This line fits only in part: it is taken back whole.
    updater_log(captured_app(), std::string(300, 'b'));
    EXPECT_EQ(update_test::read_file(log_file()), after_first);
    EXPECT_NE(sim::stderr_text().find("[updater] " + std::string(300, 'b') + "\n"), std::string::npos);

    // With room again, the next line follows the first one on a line of its own.
    std::filesystem::remove(filler);
    updater_log(captured_app(), "after the disk was full");
    const std::string text = update_test::read_file(log_file());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    std::vector<std::string> messages;
    const std::regex line("([0-9]+) (.*)");
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto end = text.find('\n', pos);
        ASSERT_NE(end, std::string::npos);
        std::smatch m;
        const std::string one = text.substr(pos, end - pos);
        ASSERT_TRUE(std::regex_match(one, m, line)) << one.substr(0, 80);
        messages.push_back(m[2]);
        pos = end + 1;
    }
    EXPECT_EQ(messages, (std::vector<std::string>{first, "after the disk was full"}));
#endif
}

}  // namespace
}  // namespace quillo::testing
