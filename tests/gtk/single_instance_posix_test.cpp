// The Linux single-instance objects: the lock file and the local socket in a
// private per-user folder, the message and its bounds.
#include <gtest/gtest.h>

#include <glib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/single_instance.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* MARK = "test.instance-sim";
constexpr const char* CLASS = "test.instance-sic";
constexpr const char* WINDOW = "test.instance-siw";

// A fresh runtime folder and temporary folder for each test.
class PosixInstance : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("instance-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "runtime");
        fs::create_directories(root_ / "tmp");
        ::chmod((root_ / "runtime").c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", (root_ / "runtime").c_str(), 1);
        ::setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("XDG_RUNTIME_DIR");
        ::unsetenv("TMPDIR");
        fs::remove_all(root_);
    }

    fs::path fallback() const { return root_ / "tmp" / ("single-instance-" + std::to_string(::geteuid())); }

    // Runs fn on a thread of its own while this thread turns the default
    // main context (the receiver's UI-thread tasks), until fn is done.
    template <class F>
    static void while_pumping(F fn) {
        std::atomic<bool> done{false};
        std::thread t([&] {
            fn();
            done = true;
            g_main_context_wakeup(nullptr);
        });
        while (!done) g_main_context_iteration(nullptr, TRUE);
        t.join();
    }

    fs::path root_;
};

TEST_F(PosixInstance, OneMarkPerNameUntilItIsGivenUp) {
    auto first = platform::native::instance_mark_create(MARK);
    ASSERT_TRUE(first.mark);
    EXPECT_FALSE(first.already_exists);
    EXPECT_TRUE(fs::exists(root_ / "runtime" / MARK));
    auto second = platform::native::instance_mark_create(MARK);
    EXPECT_FALSE(second.mark);
    EXPECT_TRUE(second.already_exists);
    first.mark.reset();
    auto third = platform::native::instance_mark_create(MARK);
    EXPECT_TRUE(third.mark);
    EXPECT_FALSE(third.already_exists);
}

TEST_F(PosixInstance, WithoutAPrivateRuntimeFolderAPrivateFolderIsMade) {
    for (bool unset : {true, false}) {
        SCOPED_TRACE(unset ? "unset" : "shared with others");
        if (unset) {
            ::unsetenv("XDG_RUNTIME_DIR");
        } else {
            ::chmod((root_ / "runtime").c_str(), 0755);
            ::setenv("XDG_RUNTIME_DIR", (root_ / "runtime").c_str(), 1);
        }
        auto made = platform::native::instance_mark_create(MARK);
        ASSERT_TRUE(made.mark);
        struct stat st{};
        ASSERT_EQ(::lstat(fallback().c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_TRUE(fs::exists(fallback() / MARK));
        EXPECT_FALSE(fs::exists(root_ / "runtime" / MARK));
    }
}

TEST_F(PosixInstance, AFallbackFolderOthersCanReachIsNotUsed) {
    ::unsetenv("XDG_RUNTIME_DIR");
    fs::create_directories(fallback());
    ::chmod(fallback().c_str(), 0777);
    auto made = platform::native::instance_mark_create(MARK);
    EXPECT_FALSE(made.mark);
    EXPECT_FALSE(made.already_exists);  // the process is then a first instance
    EXPECT_FALSE(platform::native::instance_receiver_create(CLASS, WINDOW, [](auto, auto, auto) { return 1u; }));
    EXPECT_FALSE(fs::exists(fallback() / MARK));
}

TEST_F(PosixInstance, AHandOffReachesTheHandlerOnTheLoopAndIsAnswered) {
    struct Got {
        std::uint64_t kind = 0;
        std::string payload;
        bool called = false;
    } got;
    auto receiver = platform::native::instance_receiver_create(
        CLASS, WINDOW, [&](std::uint64_t kind, const std::uint8_t* data, std::size_t size) -> std::uintptr_t {
            got.kind = kind;
            got.payload.assign(reinterpret_cast<const char*>(data), size);
            got.called = true;
            return 1;
        });
    ASSERT_TRUE(receiver) << receiver.error().text;
    const std::string payload("/home/u\0/bin/prog\0--hidden", 26);
    platform::Status sent;
    while_pumping([&] {
        auto peer = platform::native::instance_receiver_find(CLASS, WINDOW);
        ASSERT_TRUE(peer);
        platform::native::instance_allow_foreground(*peer);
        sent = platform::native::instance_send(
            *peer, platform::HANDOFF_KIND_NUL_LIST,
            std::span(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()), 10000ms);
    });
    EXPECT_TRUE(sent) << sent.error().text;
    EXPECT_TRUE(got.called);
    EXPECT_EQ(got.kind, platform::HANDOFF_KIND_NUL_LIST);
    EXPECT_EQ(got.payload, payload);
    // Destroyed, the receiver is found no more and its socket is gone.
    receiver->reset();
    EXPECT_FALSE(platform::native::instance_receiver_find(CLASS, WINDOW));
    EXPECT_FALSE(fs::exists(root_ / "runtime" / WINDOW));
}

TEST_F(PosixInstance, AnOversizedOrCutMessageIsDroppedWithNoEffect) {
    bool called = false;
    auto receiver = platform::native::instance_receiver_create(CLASS, WINDOW, [&](auto, auto, auto) -> std::uintptr_t {
        called = true;
        return 1;
    });
    ASSERT_TRUE(receiver);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = (root_ / "runtime" / WINDOW).string();
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    struct Header {
        std::uint64_t kind;
        std::uint32_t payload_length, token_length;
    };
    const Header cases[] = {{0x607, (1u << 20) + 1, 0}, {0x607, 8, 4096}};
    for (const auto& header : cases) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)), 0);
        ASSERT_EQ(::send(fd, &header, sizeof(header), 0), static_cast<ssize_t>(sizeof(header)));
        char answer[8];
        EXPECT_EQ(::recv(fd, answer, sizeof(answer), 0), 0);  // closed without an answer
        ::close(fd);
    }
    // A message cut short: the sender gives up, nothing reaches the handler.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)), 0);
    Header half{0x607, 100, 0};
    ASSERT_EQ(::send(fd, &half, sizeof(half), 0), static_cast<ssize_t>(sizeof(half)));
    ::send(fd, "abc", 3, 0);
    ::close(fd);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_FALSE(called);
}

TEST_F(PosixInstance, ASocketLeftByAnEndedInstanceIsFoundNoMoreAndReplaced) {
    std::string path = (root_ / "runtime" / WINDOW).string();
    {
        // A bound socket whose listener has gone, as after a kill.
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)), 0);
        ::close(fd);
    }
    ASSERT_TRUE(fs::exists(path));
    EXPECT_FALSE(platform::native::instance_receiver_find(CLASS, WINDOW));
    auto receiver = platform::native::instance_receiver_create(CLASS, WINDOW, [](auto, auto, auto) { return 1u; });
    ASSERT_TRUE(receiver) << receiver.error().text;
    EXPECT_TRUE(platform::native::instance_receiver_find(CLASS, WINDOW));
    // A live receiver is not taken over.
    EXPECT_FALSE(platform::native::instance_receiver_create(CLASS, WINDOW, [](auto, auto, auto) { return 1u; }));
}

}  // namespace
