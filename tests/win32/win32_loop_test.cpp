// The event loop's end against threads that post to it: a task posted as
// the loop ends is run or refused, never kept unrun, and whoever waits for
// its answer is woken. Each run is a helper process of its own (a loop ends
// once per process); the race is tried in several.
#include <gtest/gtest.h>

#include "tests/win32/win32_test_support.h"

namespace {

TEST(LoopEnd, ATaskPostedAsTheLoopEndsIsRunOrRefusedAndItsWaiterWoken) {
    for (int run = 0; run < 12; ++run) {
        auto helper = win32_test::start_helper(L"loop-end");
        ASSERT_TRUE(helper.process);
        auto code = helper.wait();
        ASSERT_TRUE(code) << "run " << run << ": the loop's end hung";
        // 1: a task was kept neither run nor destroyed; 2: a waiter was never answered.
        EXPECT_EQ(*code, 0u) << "run " << run;
    }
}

}  // namespace
