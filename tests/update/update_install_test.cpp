// Installing the parked update from the tray, on the headless desktop.
#include <fstream>
#include <sstream>

#include "config/app_config.h"
#include "platform/fs.h"
#include "platform/sim/window_geometry.h"
#include "platform/window_state.h"
#include "tests/update/update_harness.h"

namespace quillo::testing {
namespace {

using update_test::make_zip;

// Drives the tray's update item through installing a parked 1.48.0 package on the simulated
// desktop. The fixture points the temp-folder variable at a per-test folder and SYSTEMROOT at
// C:\Windows, so installer paths are predictable. Each test publishes a package and starts the
// program until the item reads "Restart to update to 1.48.0". It then clicks the item and inspects
// the recorded installer starts, the updater's temp folder and the logs. Success means exit code 0
// with exactly one installer start, while a failure keeps the program running with the item
// enabled. Loops over cases empty the temp root and call Program::TearDown, so each case gets a
// fresh program.
class InstallScenario : public UpdateScenario {
protected:
    void SetUp() override {
        UpdateScenario::SetUp();
        // The updater creates its temporary folders under tmp.path, which is the folder
        // temp_folder() scans.
        update_test::set_env(update_test::TEMP_FOLDER_VARIABLE, tmp.path.string());
        // The expected msiexec path below is built from this root, giving
        // C:\Windows\System32\msiexec.exe.
        update_test::set_env("SYSTEMROOT", "C:\\Windows");
    }
    void TearDown() override {
        UpdateScenario::TearDown();
        // Both variables are removed so that later tests in the process do not inherit them.
        update_test::unset_env(update_test::TEMP_FOLDER_VARIABLE);
        update_test::unset_env("SYSTEMROOT");
    }
    // The only temporary folder of the attempts so far.
    std::filesystem::path temp_folder() {
        std::vector<std::filesystem::path> found;
        for (const auto& e : std::filesystem::directory_iterator(tmp.path))
            if (e.path().filename().string().starts_with("Quillo-1.48.0-updater-")) found.push_back(e.path());
        // A second match would mean a leftover from an earlier case, which is why the loops empty
        // tmp.path before each case. With no match the empty path is returned, so found[0] is
        // never read from an empty vector.
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? std::filesystem::path() : found[0];
    }
    // Returns whether the simulated tray took the click; the tests ignore it and judge by the exit
    // or idle state instead.
    bool click_update() { return sim::click_tray_item(std::string(TRAY_ID), std::string(UPDATE_ITEM)); }

    update_test::TempDir tmp;
};

TEST_F(InstallScenario, MsiPackageStartsMsiexecWithTheRelaunchArgumentsAndExits) {
    struct Case { std::vector<std::string> args; std::string launch_args; };
    // A hidden start is relaunched hidden because its arguments travel in LAUNCHAPPARGS. With no
    // arguments the property is still passed, as an empty quoted string.
    const Case cases[] = {{{"--hidden"}, R"(LAUNCHAPPARGS="--hidden")"}, {{}, R"(LAUNCHAPPARGS="")"}};
    for (const auto& c : cases) {
        // Empty the temp root so that temp_folder() finds only this case's updater folder.
        std::filesystem::remove_all(tmp.path);
        std::filesystem::create_directories(tmp.path);
        publish("1.48.0", MSI_MAGIC + " msi");
        start_program(c.args);
        ASSERT_EQ(update_item()->text, "Restart to update to 1.48.0");
        const auto main = sim::window("main");
        ASSERT_TRUE(main);
        // The main window is shown only for a start without --hidden, so both window states are
        // covered.
        ASSERT_EQ(main->visible, c.args.empty());
        click_update();
        EXPECT_EQ(sim::wait_exit(), 0);
        auto starts = sim::installer_starts();
        ASSERT_EQ(starts.size(), 1u);
        // The MSI is copied byte for byte into the updater's temp folder under a versioned name,
        // and msiexec installs that copy.
        auto file = temp_folder() / "Quillo-1.48.0-installer.msi";
        EXPECT_EQ(update_test::read_file(file), MSI_MAGIC + " msi");
        EXPECT_EQ(starts[0].program, "C:\\Windows\\System32\\msiexec.exe");
        EXPECT_EQ(starts[0].parameters,
                  "/i \"" + file.string() + "\" /passive /promptrestart AUTOLAUNCHAPP=True " + c.launch_args);
        // The clean-up before the exit ran before the installer started.
        EXPECT_EQ(starts[0].windows_shown, std::vector<std::string>{});
        EXPECT_TRUE(updater_stderr().empty());
        // End this case's program before the next iteration starts a new one.
        Program::TearDown();
    }
}

TEST_F(InstallScenario, NsisAndZipPackages) {
    struct Case { std::string name, package, program_suffix, parameters; };
    const Case cases[] = {
        {"bare NSIS", "MZ nsis", "/Quillo-1.48.0-installer.exe", "/P /R /UPDATE /ARGS --hidden"},
        {"zip with an MSI", make_zip({{"readme.txt", "r"}, {"setup.msi", MSI_MAGIC}}), "msiexec.exe",
         "/i \"{dir}/setup.msi\" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"--hidden\""},
        {"zip with an NSIS installer", make_zip({{"setup.exe", "MZ"}}), "/setup.exe", "/P /R /UPDATE /ARGS --hidden"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(tmp.path);
        std::filesystem::create_directories(tmp.path);
        publish("1.48.0", c.package);
        start_program({"--hidden"});
        click_update();
        EXPECT_EQ(sim::wait_exit(), 0);
        auto starts = sim::installer_starts();
        ASSERT_EQ(starts.size(), 1u);
        using update_test::PATH_SEPARATOR;
        // Suffixes are written with '/' and converted to the platform separator; for example
        // "/setup.exe" becomes "\setup.exe" where the separator is a backslash. A zipped MSI still
        // goes through msiexec, while NSIS installers run from the downloaded or extracted file.
        EXPECT_TRUE(starts[0].program.ends_with(platform::str_replace_all(c.program_suffix, "/", PATH_SEPARATOR)))
            << starts[0].program;
        EXPECT_EQ(starts[0].parameters,
                  platform::str_replace_all(c.parameters, "{dir}/", temp_folder().string() + PATH_SEPARATOR));
        Program::TearDown();
    }
}

// The installation holds the parked update while a pass starts and waits
// for it: the installer's exit does not wait for that pass.
TEST_F(InstallScenario, AnInstallationWhileAPassStartsStartsTheInstallerOnceAndExitsWithZero) {
    publish("1.48.0", MSI_MAGIC + " msi");
    start_harness();
    ASSERT_EQ(update_item()->text, "Restart to update to 1.48.0");
    // The shell state holds pending_update, whose waiting() count the hook below polls.
    auto state = platform::state_get<ShellState>(captured_app());
    ASSERT_TRUE(state);
    bool pass_waited = false;
    sim::set_installer_start_hook([&] {
        // Inside the installer start, jump the clock by 21600 s (one period) so that a new pass
        // begins while the installation still holds the parked update.
        sim::advance_clock(std::chrono::seconds(21600));
        // Poll for at most 1000 × 10 ms = 10 s until that pass is blocked on pending_update.
        for (int i = 0; i < 1000 && state->pending_update.waiting() == 0; ++i) std::this_thread::sleep_for(10ms);
        pass_waited = state->pending_update.waiting() > 0;
    });
    click_update();
    EXPECT_EQ(sim::wait_exit(), 0);
    // Clear the hook so that later installer starts in this process do not run it.
    sim::set_installer_start_hook({});
    EXPECT_TRUE(pass_waited);
    EXPECT_EQ(sim::installer_starts().size(), 1u);
    EXPECT_EQ(server().requests().size(), 2u);  // the first pass's manifest and package only
}

TEST_F(InstallScenario, TheInstallationLeavesTheWindowStateFileAsItWas) {
    publish("1.48.0", MSI_MAGIC + " msi");
    start_program();
    const auto path = home_ / ".config" / std::string(config::IDENTIFIER) / std::string(platform::WINDOW_STATE_FILE_NAME);
    // A saved state written by hand before the move; after the installation the file must still
    // hold exactly these bytes.
    const std::string earlier = platform::window_state_print({{"main", {1440, 900, 240, 90, 0, 0, false, true, true, false}}});
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << earlier;
    // Moving the window changes its live geometry, so any save of the window state during the exit
    // would rewrite the file.
    ASSERT_TRUE(sim::move_window("main", 500, 400));
    click_update();
    EXPECT_EQ(sim::wait_exit(), 0);
    ASSERT_EQ(sim::installer_starts().size(), 1u);
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), earlier);
}

TEST_F(InstallScenario, FailuresAreLoggedAndTheUpdateStaysParked) {
    struct Case { std::string name, package, error; };
    const Case cases[] = {
        {"a PDF", "%PDF-1.7", "invalid updater binary format"},
        {"one byte", "M", "invalid updater binary format"},
        {"upper-case extension", make_zip({{"SETUP.EXE", "MZ"}}), "binary for the current target not found in the archive"},
        {"entry outside the folder", make_zip({{"../x.msi", MSI_MAGIC}}),
         "the archive entry `../x.msi` would be extracted outside the temporary folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        publish("1.48.0", c.package);
        start_program();
        // Each attempt logs this line once, and standard error gets the same line with "[updater]
        // " in front.
        const std::string line = "could not install 1.48.0: " + c.error;
        click_update();
        // Uses wait_idle rather than wait_exit, because a failed installation keeps the program
        // running.
        ASSERT_TRUE(sim::wait_idle());
        EXPECT_TRUE(sim::running());
        EXPECT_EQ(log_messages(), std::vector<std::string>{line});
        // Picking the item again repeats the attempt with the same package.
        click_update();
        ASSERT_TRUE(sim::wait_idle());
        EXPECT_EQ(log_messages(), (std::vector<std::string>{line, line}));
        EXPECT_EQ(updater_stderr(), (std::vector<std::string>{"[updater] " + line, "[updater] " + line}));
        auto item = update_item();
        // The item stays enabled with its label, so the same parked package can be tried again.
        EXPECT_TRUE(item->enabled);
        EXPECT_EQ(item->text, "Restart to update to 1.48.0");
        EXPECT_TRUE(sim::installer_starts().empty());
        EXPECT_FALSE(std::filesystem::exists(tmp.path.parent_path() / "x.msi"));
        // End this case's program before the next case publishes and starts again.
        Program::TearDown();
    }
}

}  // namespace
}  // namespace quillo::testing
