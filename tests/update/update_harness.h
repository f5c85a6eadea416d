// Scenario support for the update cycle: the program on the headless
// desktop with its update settings pointing at a local HTTPS server that
// serves packages signed at test time.
#pragma once

#include <gtest/gtest.h>

#include <mutex>

#include "config/context.h"
#include "platform/autostart.h"
#include "platform/opener.h"
#include "platform/process.h"
#include "platform/sim/update_sim.h"
#include "platform/updater.h"
#include "src/setup.h"
#include "src/shell_state.h"
#include "src/tray.h"
#include "src/update_install.h"
#include "src/update_task.h"
#include "tests/shell/program.h"
#include "tests/updater/update_fixture.h"

namespace quillo::testing {

using namespace std::chrono_literals;
using update_test::HttpsServer;
using update_test::MinisignKey;
using update_test::TestCa;

inline const std::string MSI_MAGIC = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
inline const std::string MANIFEST_PATH = "/releases/latest.json";

// The handle of the application that the harness program built.
inline platform::AppHandle& captured_app() {
    static platform::AppHandle app;
    return app;
}

// The shell's setup on an application with only the services it uses, so
// that a test can reach its state through the handle.
inline int harness_main(int argc, char** argv) {
    return platform::program_startup(
        [] {
            auto builder = platform::app_builder_new();
            platform::builder_add_plugin(builder, platform::opener_plugin());
            platform::builder_add_plugin(builder, platform::autostart_plugin({"--hidden"}));
            platform::builder_set_setup_hook(builder, [](platform::AppHandle& app) {
                captured_app() = app;
                return setup_shell(app);
            });
            auto app = platform::app_build(std::move(builder), config::run_build_context({}));
            if (!app) platform::fatal(app.error().text);
            platform::app_run(std::move(*app), [](platform::AppHandle&, const platform::RunEvent&) {});
        },
        argc, argv);
}

class UpdateScenario : public Program {
public:
    static void SetUpTestSuite() {
        ca_ = new TestCa;
        key_ = new MinisignKey;
        other_key_ = new MinisignKey;
        server_ = new HttpsServer(*ca_);
    }
    static void TearDownTestSuite() {
        delete server_;
        delete ca_;
        delete key_;
        delete other_key_;
    }
    void SetUp() override {
        platform::sim::set_extra_ca_file(ca_->ca_file().string());
        server().reset();
    }
    void TearDown() override {
        Program::TearDown();
        captured_app() = {};
        platform::sim::set_extra_ca_file(std::nullopt);
        platform::sim::set_update_request_hook({});
    }

    // For the tables of cases.
    HttpsServer& server() { return *server_; }
    const MinisignKey& key() { return *key_; }
    const MinisignKey& other_key() { return *other_key_; }

    // The context's update settings aimed at the local server, with the
    // extra settings of the test.
    std::function<void(platform::Context&)> update_hook(std::vector<std::string> endpoints = {}) {
        if (endpoints.empty()) endpoints = {server().url(MANIFEST_PATH)};
        std::string pubkey = key().pubkey();
        return [endpoints, pubkey, extra = extra_settings_](platform::Context& ctx) {
            ctx.config.plugins["updater"] = {{"endpoints", endpoints}, {"pubkey", pubkey}};
            for (const auto& [name, value] : extra.items()) ctx.config.plugins["updater"][name] = value;
        };
    }
    void set_update_setting(const std::string& name, nlohmann::ordered_json value) { extra_settings_[name] = std::move(value); }
    // Starts the program and waits until its first pass has ended.
    void start_program(std::vector<std::string> args = {}, std::vector<std::string> endpoints = {}) {
        start(std::move(args), update_hook(std::move(endpoints)));
        ASSERT_TRUE(platform::sim::wait_for_sleepers(1)) << platform::sim::stderr_text();
        ASSERT_TRUE(platform::sim::wait_idle());
    }
    // Starts the harness program (same setup, handle reachable).
    void start_harness(std::vector<std::string> args = {}, std::string exe = std::string(platform::sim::DEFAULT_EXE)) {
        config::testing::set_context_hook(update_hook());
        platform::sim::StartOptions options = harness_options;
        options.args = std::move(args);
        options.exe = std::move(exe);
        options.home = home_ = fresh_home();
        platform::sim::start(harness_main, options);
        ASSERT_TRUE(platform::sim::wait_idle());
        ASSERT_TRUE(platform::sim::wait_for_sleepers(1)) << platform::sim::stderr_text();
    }
    static std::filesystem::path fresh_home() {
        std::random_device rd;
        auto dir = std::filesystem::temp_directory_path() / ("quillo-update-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(dir);
        return dir;
    }
    // Leaves the harness program's pending_update lock poisoned, as an
    // exception inside its critical section does.
    void poison_pending_update() {
        auto state = platform::state_get<ShellState>(captured_app());
        ASSERT_TRUE(state);
        try {
            auto slot = state->pending_update.lock();
            throw std::runtime_error("abnormal end inside the critical section");
        } catch (const std::runtime_error&) {
        }
        ASSERT_TRUE(state->pending_update.is_poisoned());
    }
    // One more six-hour period, and the pass it starts.
    void next_period() {
        platform::sim::advance_clock(std::chrono::seconds(21600));
        ASSERT_TRUE(platform::sim::wait_for_sleepers(1));
        ASSERT_TRUE(platform::sim::wait_idle());
    }

    // Publishes a package signed by the signer and a manifest offering it.
    void publish(const std::string& version, const std::string& package, const MinisignKey* signer = nullptr,
                 const std::string& key_name = "windows-x86_64-msi") {
        server().put("/pkg/app.bin", package);
        auto sig = (signer ? *signer : key()).sign(server().root() / "pkg/app.bin");
        nlohmann::json m = {{"version", version},
                            {"platforms", {{key_name, {{"url", server().url("/pkg/app.bin")}, {"signature", sig}}}}}};
        server().put(MANIFEST_PATH, m.dump());
    }

    std::optional<platform::sim::MenuItemInfo> update_item() {
        auto tray = platform::sim::tray(std::string(TRAY_ID));
        if (!tray) return std::nullopt;
        for (const auto& item : tray->menu)
            if (item.id == UPDATE_ITEM) return item;
        return std::nullopt;
    }
    std::filesystem::path log_file() const {
        return home_ / ".local/share/app.torvane.desktop/logs/updater.log";
    }
    static std::vector<std::string> updater_stderr() {
        std::vector<std::string> out;
        for (const auto& line : platform::sim::stderr_lines())
            if (line.starts_with("[updater]")) out.push_back(line);
        return out;
    }
    // The log file's messages, without their time stamps.
    std::vector<std::string> log_messages() const {
        std::vector<std::string> out;
        std::ifstream in(log_file());
        for (std::string line; std::getline(in, line);) {
            auto space = line.find(' ');
            EXPECT_NE(space, std::string::npos) << line;
            out.push_back(line.substr(space + 1));
        }
        return out;
    }

    // Whether the server has been asked for the path; waits (within a
    // bound) until it has.
    bool asked_for(const std::string& path) {
        for (int i = 0; i < 1000; ++i) {
            for (const auto& r : server().requests())
                if (r["path"] == path) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    // The desktop the harness program starts on (its arguments, executable
    // and home are set by start_harness).
    platform::sim::StartOptions harness_options;
    nlohmann::ordered_json extra_settings_ = nlohmann::ordered_json::object();
    static TestCa* ca_;
    static MinisignKey* key_;
    static MinisignKey* other_key_;
    static HttpsServer* server_;
};
inline TestCa* UpdateScenario::ca_ = nullptr;
inline MinisignKey* UpdateScenario::key_ = nullptr;
inline MinisignKey* UpdateScenario::other_key_ = nullptr;
inline HttpsServer* UpdateScenario::server_ = nullptr;

}  // namespace quillo::testing
