// A fixture that starts the whole program through run on the headless
// desktop, in a fresh per-user folder, optionally with a changed context.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "config/context.h"
#include "platform/sim/sim.h"
#include "src/lib.h"

namespace quillo::testing {

namespace sim = platform::sim;

class Program : public ::testing::Test {
protected:
    void TearDown() override {
        sim::stop();
        config::testing::set_context_hook({});
        std::error_code ignored;
        if (!home_.empty()) std::filesystem::remove_all(home_, ignored);
    }

    // Starts the program with the arguments (after the program path) and
    // waits until it settles (idle, or ended).
    void start(std::vector<std::string> args = {}, std::function<void(platform::Context&)> context_hook = {}) {
        std::random_device rd;
        home_ = std::filesystem::temp_directory_path() / ("quillo-shell-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(home_);
        config::testing::set_context_hook(std::move(context_hook));
        sim::StartOptions options = start_options;
        options.args = std::move(args);
        options.home = home_;
        sim::start(quillo::program_main, options);
        ASSERT_TRUE(sim::wait_idle());
    }

    static bool has_line(std::string_view needle) {
        for (const auto& line : sim::stderr_lines())
            if (line.find(needle) != std::string::npos) return true;
        return false;
    }

    std::filesystem::path home_;
    // The desktop the program starts on (its arguments and home are set by start).
    sim::StartOptions start_options;
};

}  // namespace quillo::testing
