// The seam contract table on the headless backend: the application runs as a
// sim process; the sim's controls act as the user and the page.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>

#include "platform/process.h"
#include "platform/sim/sim.h"
#include "tests/contract/seam_contract.h"

namespace {

namespace sim = platform::sim;
using namespace std::chrono_literals;

// Guards running_app, which contract_program sets on the sim process's thread and the test thread
// reads in SetUp, app() and TearDown.
std::mutex app_mutex;
std::optional<platform::AppHandle> running_app;

// The program the sim starts. A failed build prints its error to stderr, where SetUp's assertion
// shows it, and exits with code 1. The handle is published before app_run, so it is already set
// when SetUp's wait_idle returns.
int contract_program(int argc, char** argv) {
    return platform::program_startup(
        [] {
            auto app = platform::app_build(platform::app_builder_new(), seam_contract::contract_context());
            if (!app) {
                platform::stderr_print(app.error().text + "\n");
                platform::process_exit(1);
            }
            {
                std::lock_guard lock(app_mutex);
                running_app = *app;
            }
            platform::app_run(*app, [](platform::AppHandle&, const platform::RunEvent&) {});
        },
        argc, argv);
}

class SimSeam : public seam_contract::SeamBackend {
public:
    std::string name() const override { return "sim"; }

    // Dereferences without a check, so it may only be called while the backend is installed,
    // between SetUp and TearDown.
    platform::AppHandle app() override {
        std::lock_guard lock(app_mutex);
        return *running_app;
    }

    bool close_as_user(const platform::Window& window) override { return sim::request_close(window.label()); }

    void page_requests_new_window(const platform::Window& window, const std::string& target) override {
        (void)sim::request_new_window(window.label(), target);
    }

    std::string page_address(const platform::Window& window) override {
        auto info = sim::window(window.label());
        return info ? info->url : "";
    }

    std::size_t toplevel_count() override { return sim::window_labels().size(); }

    // At most 100 turns, each one a check and then a sim::wait_idle. It stops with false as soon
    // as wait_idle fails, and checks the condition once more after the last turn.
    bool wait_until(const std::function<bool()>& condition) override {
        // Each turn lets the loop finish what is queued; the sim's loop is
        // idle after a few turns at most.
        for (int turn = 0; turn < 100; ++turn) {
            if (condition()) return true;
            if (!sim::wait_idle()) return false;
        }
        return condition();
    }
};

class SimEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        sim::StartOptions options;
        options.echo_stderr = true;
        sim::start(contract_program, options);
        // Lets contract_program reach app_run. If running_app is still empty, the assertion prints
        // the sim's stderr, which holds the build error.
        ASSERT_TRUE(sim::wait_idle());
        {
            std::lock_guard lock(app_mutex);
            ASSERT_TRUE(running_app) << sim::stderr_text();
        }
        // Installed only once the application is known to exist, so no case can reach app() while
        // running_app is empty.
        seam_contract::install_backend(&backend_);
    }
    void TearDown() override {
        // Uninstalled first, then the application is asked to exit with code 0. The process's exit
        // is awaited before the sim is stopped.
        seam_contract::install_backend(nullptr);
        {
            std::lock_guard lock(app_mutex);
            if (running_app) platform::app_exit(*running_app, 0);
            running_app.reset();
        }
        (void)sim::wait_exit();
        sim::stop();
    }

private:
    SimSeam backend_;
};

// Registered during static initialisation, so gtest runs SetUp once before every test and TearDown
// after the last one. gtest takes ownership of the environment.
const auto* environment = ::testing::AddGlobalTestEnvironment(new SimEnvironment);

}  // namespace
