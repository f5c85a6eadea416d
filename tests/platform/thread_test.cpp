// Named threads with an explicit stack: result, abnormal end, name, stack
// size, and the failure to start one.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <pthread.h>
#endif

#include <cstdint>
#include <limits>
#include <stdexcept>

#include "platform/thread.h"

namespace {

TEST(Thread, JoinGivesTheBodysResult) {
    // The body's std::any is what join returns, here a string.
    auto t = platform::spawn_thread_with_stack("worker", 1 << 20, [] { return std::any(std::string("done")); });
    ASSERT_TRUE(t) << t.error().text;
    auto r = platform::join_thread(*t);
    ASSERT_TRUE(r);
    EXPECT_EQ(std::any_cast<std::string>(*r), "done");
}

TEST(Thread, AnExceptionIsReportedAsAPanicWithItsText) {
    // A thrown exception does not escape join. Its what() text becomes the error text.
    auto t = platform::spawn_thread_with_stack("worker", 1 << 20, []() -> std::any {
        throw std::runtime_error("context failed");
    });
    ASSERT_TRUE(t);
    auto r = platform::join_thread(*t);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "context failed");
}

TEST(Thread, RunsWithTheNameAndAtLeastTheStackAskedFor) {
#ifdef _WIN32
    GTEST_SKIP() << "reads the thread's name and stack through POSIX thread attributes";
#else
    // The body asks for 8 MiB and then puts a 4 MiB array on its stack, touching both ends.
    constexpr std::size_t stack = 8 * 1024 * 1024;
    auto t = platform::spawn_thread_with_stack("context-build-with-a-long-name", stack, [] {
        // Sixteen bytes hold the longest name the system keeps plus its terminating NUL.
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        std::size_t size = 0;
        pthread_attr_getstacksize(&attr, &size);
        pthread_attr_destroy(&attr);
        // Deep enough that a default-sized small stack would not do.
        volatile char big[4 * 1024 * 1024];
        big[0] = 1;
        big[sizeof big - 1] = 1;
        return std::any(std::make_pair(std::string(name), size));
    });
    ASSERT_TRUE(t);
    auto r = platform::join_thread(*t);
    ASSERT_TRUE(r);
    auto [name, size] = std::any_cast<std::pair<std::string, std::size_t>>(*r);
    EXPECT_EQ(name, "context-build-w");  // the system keeps 15 characters
    EXPECT_GE(size, stack);
#endif
}

TEST(Thread, AnImpossibleStackIsAnErrorWithTheSystemsDescription) {
    bool ran = false;
    // Half the largest size cannot be given as a stack. Spawning fails with a non-empty
    // description, and the body never runs.
    auto t = platform::spawn_thread_with_stack("huge", std::numeric_limits<std::size_t>::max() / 2,
                                               [&] { ran = true; return std::any(); });
    ASSERT_FALSE(t);
    EXPECT_FALSE(t.error().text.empty());
    EXPECT_FALSE(ran);
}

TEST(Thread, ASecondJoinIsRefused) {
    // The first join takes the result. A second join on the same handle fails.
    auto t = platform::spawn_thread_with_stack("worker", 1 << 20, [] { return std::any(1); });
    ASSERT_TRUE(t);
    EXPECT_TRUE(platform::join_thread(*t));
    EXPECT_FALSE(platform::join_thread(*t));
}

}  // namespace
