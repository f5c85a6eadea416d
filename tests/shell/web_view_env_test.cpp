// The web view environment as a user meets it: both windows in one profile
// under the local data folder, the missing-runtime dialog and the end of a
// start without a runtime, and a data folder that cannot be resolved.
#include <gtest/gtest.h>

#include "config/settings.h"
#include "platform/sim/opener_sim.h"
#include "platform/sim/web_view_sim.h"
#include "platform/web_view.h"
#include "tests/shell/program.h"

namespace quillo::testing {
namespace {

constexpr std::string_view RUNTIME_FAILURE =
    "fatal error: Failed to setup app: error encountered during setup hook: runtime error: "
    "Could not find the webview runtime, make sure it is installed (at ";

class WebViewEnvironment : public Program {
protected:
    // Starts the program on a machine described by options; does not wait.
    void launch(sim::StartOptions options) {
        std::random_device rd;
        home_ = std::filesystem::temp_directory_path() / ("quillo-shell-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(home_);
        options.home = home_;
        sim::start(quillo::program_main, std::move(options));
    }
};

TEST_F(WebViewEnvironment, BothWindowsShareOneProfileUnderTheLocalDataFolder) {
    start();
    auto main = sim::window("main"), capture = sim::window("capture");
    ASSERT_TRUE(main && capture) << sim::stderr_text();
    const auto profile = (home_ / ".local" / "share" / "app.torvane.desktop").string();
    EXPECT_EQ(main->profile_dir, profile);
    EXPECT_EQ(main->web_view.environment, capture->web_view.environment);
    EXPECT_EQ(main->web_view.environment.browser_arguments,
              "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
              "--autoplay-policy=no-user-gesture-required");
    EXPECT_EQ(main->web_view.environment.language, "en-US");
    // The main window leaves drops to its page; the capture window keeps them.
    EXPECT_FALSE(main->web_view.drop_events);
    EXPECT_TRUE(capture->web_view.drop_events);
    EXPECT_TRUE(sim::dialogs_shown().empty());
}

TEST_F(WebViewEnvironment, WithoutARuntimeTheDialogShowsOnceAndTheStartEndsWith101) {
    sim::StartOptions options;
    options.web_view_runtime_installed = false;
    options.echo_stderr = false;
    launch(options);
    ASSERT_TRUE(sim::wait_dialog_open());
    auto shown = sim::dialogs_shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], platform::runtime_missing_dialog(config::RUNTIME_DOWNLOAD_PAGE));
    // Nothing is built while the dialog is up, and nothing has been reported.
    EXPECT_TRUE(sim::window_labels().empty());
    EXPECT_EQ(sim::stderr_text(), "");

    // The link opens the download page and the dialog stays open; a target
    // the dialog does not name cannot be clicked.
    const std::string page(config::RUNTIME_DOWNLOAD_PAGE);
    ASSERT_TRUE(sim::click_dialog_link(page));
    EXPECT_FALSE(sim::click_dialog_link("https://elsewhere.test/"));
    EXPECT_EQ(sim::opener_opened_urls(), std::vector<std::string>{page});
    EXPECT_TRUE(sim::dialog_open());
    EXPECT_TRUE(sim::running());

    // Esc closes it like OK; the process ends after one error line.
    ASSERT_TRUE(sim::close_dialog(sim::DialogClose::Cancel));
    EXPECT_EQ(sim::wait_exit(), 101);
    auto lines = sim::stderr_lines();
    ASSERT_EQ(lines.size(), 1u) << sim::stderr_text();
    EXPECT_EQ(lines[0].rfind(RUNTIME_FAILURE, 0), 0u) << lines[0];
    // The capture window was never built, so the dialog came only once.
    EXPECT_EQ(sim::dialogs_shown().size(), 1u);
    EXPECT_TRUE(sim::window_labels().empty());
}

TEST_F(WebViewEnvironment, AnUnresolvableDataFolderIsNoError) {
    sim::StartOptions options;
    options.local_data_folder_unknown = true;
    launch(options);
    ASSERT_TRUE(sim::wait_idle());
    ASSERT_TRUE(sim::running()) << sim::stderr_text();
    auto main = sim::window("main"), capture = sim::window("capture");
    ASSERT_TRUE(main && capture);
    // The engine's own default folder serves both.
    EXPECT_EQ(main->web_view.environment.user_data_folder, std::nullopt);
    EXPECT_EQ(capture->web_view.environment, main->web_view.environment);
    EXPECT_TRUE(sim::stderr_lines().empty()) << sim::stderr_text();
}

}  // namespace
}  // namespace quillo::testing
