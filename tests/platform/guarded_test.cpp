// Guarded<T>: a critical section left by an exception poisons the lock for
// good; normal use never does.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/guarded.h"

namespace {

using platform::Guarded;

TEST(Guarded, NormalUseKeepsTheValueAndNeverPoisons) {
    Guarded<std::vector<int>> g;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                auto lock = g.lock();
                ASSERT_TRUE(lock);
                (*lock)->push_back(i);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_FALSE(g.is_poisoned());
    EXPECT_EQ((*g.lock())->size(), 4000u);
}

TEST(Guarded, AnExceptionInsideTheSectionPoisonsForEver) {
    Guarded<int> g(1);
    try {
        auto lock = g.lock();
        **lock = 2;
        throw std::runtime_error("half-changed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(g.is_poisoned());
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(g.lock().has_value());
    // The lock itself is free again: another thread gets the same answer at once.
    std::thread([&] { EXPECT_FALSE(g.lock().has_value()); }).join();
}

TEST(Guarded, AnExceptionOutsideTheSectionDoesNotPoison) {
    Guarded<int> g(1);
    try {
        {
            auto lock = g.lock();
            **lock = 2;
        }
        throw std::runtime_error("after the section");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(g.is_poisoned());
    EXPECT_EQ(**g.lock(), 2);
}

TEST(Guarded, TakingTheLockDuringUnwindingDoesNotPoisonByItself) {
    Guarded<int> g(1);
    struct Cleanup {
        Guarded<int>& g;
        ~Cleanup() {
            auto lock = g.lock();  // taken while an exception is already in flight
            if (lock) **lock = 3;
        }
    };
    try {
        Cleanup c{g};
        throw std::runtime_error("unwinding");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(g.is_poisoned());
    EXPECT_EQ(**g.lock(), 3);
}

}  // namespace
