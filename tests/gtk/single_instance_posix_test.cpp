// The Linux single-instance objects: the lock file and the local socket in a
// private per-user folder, the message and its bounds.
#include <gtest/gtest.h>

#include <glib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <iostream>
#include <thread>
#include <vector>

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

    // Turns the default main context until it has nothing left to run.
    static void drain_loop() {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }

    // A connection to the receiver's socket in the folder that sends
    // nothing; it waits in the receiver's queue when that is full.
    static int silent_peer(const fs::path& socket) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, socket.c_str(), socket.string().size() + 1);
        (void)::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
        return fd;
    }

    fs::path root_;
};

// A receiver's handler that counts the messages it was given.
struct Counting {
    std::atomic<int> calls{0};
    platform::native::InstanceMessageHandler handler() {
        return [this](std::uint64_t, const std::uint8_t*, std::size_t) -> std::uintptr_t {
            ++calls;
            return 1;
        };
    }
};

const platform::InstanceNames NAMES{MARK, CLASS, WINDOW};
const std::vector<std::uint8_t> PAYLOAD = platform::handoff_encode("/home/u", {"/bin/prog", "--hidden"});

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

TEST_F(PosixInstance, LaterLaunchesAgainstAnUnansweringInstanceEachEndInTime) {
    // The running instance's UI thread never runs the hand-offs: nothing
    // turns the main context while the launches run.
    Counting counting;
    auto receiver = platform::native::instance_receiver_create(CLASS, WINDOW, counting.handler());
    ASSERT_TRUE(receiver) << receiver.error().text;
    // Each launch's wait, shortened from the program's 10 s so that 40 of
    // them take seconds; the bound is the search's second plus that wait,
    // with room for a loaded machine.
    constexpr auto WAIT = 250ms;
    constexpr auto BOUND = 1000ms + WAIT + 2000ms;
    std::vector<double> seconds;
    for (int launch = 1; launch <= 40; ++launch) {
        auto started = std::chrono::steady_clock::now();
        auto ended = std::async(std::launch::async, [] { return platform::handoff_send(NAMES, PAYLOAD, WAIT); });
        if (ended.wait_for(BOUND) != std::future_status::ready) {
            ADD_FAILURE() << "launch " << launch << " has not ended after " << BOUND.count() << " ms";
            receiver->reset();  // a launch held inside connect is let go
            break;
        }
        EXPECT_FALSE(ended.get()) << "launch " << launch << " was answered";
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    if (!seconds.empty())
        std::cout << "later launches: " << seconds.size() << ", longest "
                  << *std::max_element(seconds.begin(), seconds.end()) << " s, first " << seconds.front()
                  << " s, last " << seconds.back() << " s\n";
    receiver->reset();
    drain_loop();
    EXPECT_EQ(counting.calls, 0);
}

TEST_F(PosixInstance, PeersThatSendNothingHoldUpNoHandOff) {
    // A few silent peers, and more than the receiver serves at once.
    for (int silent : {8, 40}) {
        SCOPED_TRACE(silent);
        Counting counting;
        auto receiver = platform::native::instance_receiver_create(CLASS, WINDOW, counting.handler());
        ASSERT_TRUE(receiver) << receiver.error().text;
        std::vector<int> peers;
        for (int i = 0; i < silent; ++i) peers.push_back(silent_peer(root_ / "runtime" / WINDOW));
        platform::Status sent;
        auto started = std::chrono::steady_clock::now();
        while_pumping([&] { sent = platform::handoff_send(NAMES, PAYLOAD, platform::HANDOFF_SEND_TIMEOUT); });
        std::cout << silent << " silent peers: the hand-off answered after "
                  << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() << " s\n";
        EXPECT_TRUE(sent) << sent.error().text;
        EXPECT_EQ(counting.calls, 1);
        for (int fd : peers) ::close(fd);
        receiver->reset();
        drain_loop();
    }
}

TEST_F(PosixInstance, ALaunchWhileTheRunningInstanceLetsGoGetsAReceiverOfItsOwn) {
    // The running instance releases its guard: the mark first, the receiver
    // after it. The next launch comes in between.
    auto old_mark = platform::native::instance_mark_create(MARK);
    ASSERT_TRUE(old_mark.mark);
    Counting old_counting, new_counting;
    auto old_receiver = platform::native::instance_receiver_create(CLASS, WINDOW, old_counting.handler());
    ASSERT_TRUE(old_receiver) << old_receiver.error().text;
    old_mark.mark.reset();

    auto new_mark = platform::native::instance_mark_create(MARK);
    ASSERT_TRUE(new_mark.mark);
    EXPECT_FALSE(new_mark.already_exists);
    auto new_receiver = platform::native::instance_receiver_create(CLASS, WINDOW, new_counting.handler());
    ASSERT_TRUE(new_receiver) << new_receiver.error().text;
    // The old receiver ends; the new one's socket stays and takes the next
    // hand-off.
    old_receiver->reset();
    EXPECT_TRUE(fs::exists(root_ / "runtime" / WINDOW));
    platform::Status sent;
    while_pumping([&] { sent = platform::handoff_send(NAMES, PAYLOAD, platform::HANDOFF_SEND_TIMEOUT); });
    EXPECT_TRUE(sent) << sent.error().text;
    EXPECT_EQ(new_counting.calls, 1);
    EXPECT_EQ(old_counting.calls, 0);
    drain_loop();
}

TEST_F(PosixInstance, ARuntimeFolderMadeLaterChangesNothing) {
    // The runtime folder is named but not made yet: the first launch keeps
    // its objects in the fallback folder.
    const fs::path later = root_ / "later";
    ::setenv("XDG_RUNTIME_DIR", later.c_str(), 1);
    auto first = platform::native::instance_mark_create(MARK);
    ASSERT_TRUE(first.mark);
    Counting counting;
    auto receiver = platform::native::instance_receiver_create(CLASS, WINDOW, counting.handler());
    ASSERT_TRUE(receiver) << receiver.error().text;
    EXPECT_TRUE(fs::exists(fallback() / MARK));
    EXPECT_TRUE(fs::exists(fallback() / WINDOW));

    // The desktop makes the runtime folder; a later launch still finds the
    // running instance, and its hand-off arrives.
    fs::create_directories(later);
    ::chmod(later.c_str(), 0700);
    auto second = platform::native::instance_mark_create(MARK);
    EXPECT_FALSE(second.mark);
    EXPECT_TRUE(second.already_exists);
    platform::Status sent;
    while_pumping([&] { sent = platform::handoff_send(NAMES, PAYLOAD, platform::HANDOFF_SEND_TIMEOUT); });
    EXPECT_TRUE(sent) << sent.error().text;
    EXPECT_EQ(counting.calls, 1);

    // Once the running instance has gone, the next first launch uses the
    // runtime folder.
    first.mark.reset();
    receiver->reset();
    auto third = platform::native::instance_mark_create(MARK);
    ASSERT_TRUE(third.mark);
    auto next = platform::native::instance_receiver_create(CLASS, WINDOW, counting.handler());
    ASSERT_TRUE(next) << next.error().text;
    EXPECT_TRUE(fs::exists(later / WINDOW));
    drain_loop();
}

}  // namespace
