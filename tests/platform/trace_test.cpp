// The start-up trace: a line per step with the monotonic clock, the CPU time
// and the name; nothing at all while it is off.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/trace.h"

namespace {

// One parsed trace line: the monotonic clock in nanoseconds, the CPU time in microseconds, and the
// step name, which is the rest of the line.
struct Line {
    long long ns = 0, cpu_us = 0;
    std::string name;
};

// Splits each line into its two numbers and a name. A line whose numbers fail to read adds a
// non-fatal failure but is still kept, so the count checks still see it. A file that does not
// exist reads as no lines.
std::vector<Line> read_lines(const std::filesystem::path& path) {
    std::vector<Line> lines;
    std::ifstream in(path);
    for (std::string text; std::getline(in, text);) {
        std::istringstream fields(text);
        Line line;
        fields >> line.ns >> line.cpu_us;
        EXPECT_TRUE(fields) << text;
        fields.get();  // the one space before the name
        // Reading the name with getline rather than >> keeps its inner spaces and lets an empty
        // name come back empty.
        std::getline(fields, line.name);
        lines.push_back(line);
    }
    return lines;
}

class TraceTest : public ::testing::Test {
protected:
    // The steady clock's count in the name keeps each test's file apart from the others in the
    // shared temporary folder.
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("quillo-trace-test-" +
                                  std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".txt");
    void TearDown() override {
        // Switching the trace off before removing the file closes it, and leaves the trace off for
        // the next test.
        platform::detail::trace_reopen("");
        std::filesystem::remove(path);
    }
};

TEST_F(TraceTest, OffWritesNothing) {
    platform::detail::trace_reopen("");
    EXPECT_FALSE(platform::trace_on());
    platform::trace_step("run");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(TraceTest, StepsInOrderWithTheirTimeAndName) {
    platform::detail::trace_reopen(path.string());
    ASSERT_TRUE(platform::trace_on());
    const long long before = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch()).count();
    // A name with spaces, one with a colon and a URL, and the empty name check that each name is
    // written exactly as given.
    const std::vector<std::string> names = {"run", "setup: tray", "page http://127.0.0.1:1/: load finished", ""};
    for (const auto& name : names) platform::trace_step(name);
    platform::detail::trace_reopen("");
    // This step must not reach the file, which is why the file has to hold exactly the four names.
    platform::trace_step("after the trace ended");

    auto lines = read_lines(path);
    ASSERT_EQ(lines.size(), names.size());
    // Starting from the clock read before tracing began, each line's time must be no earlier than
    // the line before it.
    long long previous = before;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].name, names[i]);
        EXPECT_GE(lines[i].ns, previous) << "the clock the benchmark reads, never going back";
        EXPECT_GE(lines[i].cpu_us, 0);
        previous = lines[i].ns;
    }
}

TEST_F(TraceTest, StepsFromManyThreadsStayWholeLines) {
    platform::detail::trace_reopen(path.string());
    constexpr int threads = 4, steps = 200;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([t] {
            for (int s = 0; s < steps; ++s) platform::trace_step("thread " + std::to_string(t) + " step " + std::to_string(s));
        });
    for (auto& w : workers) w.join();
    platform::detail::trace_reopen("");

    std::set<std::string> seen;
    for (const auto& line : read_lines(path)) seen.insert(line.name);
    // Four threads of 200 steps give 800 distinct names. A line torn apart or mixed with another
    // would lose a name or fail the number read.
    EXPECT_EQ(seen.size(), std::size_t(threads * steps));
    EXPECT_TRUE(seen.contains("thread 3 step 199"));
}

}  // namespace
