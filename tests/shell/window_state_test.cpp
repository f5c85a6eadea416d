// The main window's placement across runs, on the headless desktop: the
// program starts with a window-state file (or none), the user moves, resizes,
// maximizes and minimizes windows and quits from the tray, and the tests
// read the file and look at the windows of the next run.
#include <gtest/gtest.h>
#include <fmt/format.h>
#include <signal.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "platform/sim/sim.h"
#include "platform/sim/window_geometry.h"
#include "platform/window_state.h"
#include "src/lib.h"
#include "src/tray.h"

namespace {

namespace sim = platform::sim;
using platform::Monitor;
using platform::WindowStateRecord;
using platform::WindowStateTable;

const Monitor PRIMARY{0, 0, 1920, 1080};
const Monitor LEFT{-1920, 0, 1920, 1080};
// The main window as it is created: 1440 by 900, centred on the primary monitor.
const WindowStateRecord CREATED{1440, 900, 240, 90, 0, 0, false, true, true, false};

class WindowState : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        home_ = std::filesystem::temp_directory_path() / ("quillo-state-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(dir());
    }
    void TearDown() override {
        sim::stop();
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }

    std::filesystem::path dir() const { return home_ / ".config" / std::string(config::IDENTIFIER); }
    std::filesystem::path file() const { return dir() / std::string(platform::WINDOW_STATE_FILE_NAME); }

    void write_file(const std::string& text) const { std::ofstream(file(), std::ios::binary) << text; }
    void write_file(const WindowStateTable& table) const { write_file(platform::window_state_print(table)); }
    std::optional<std::string> file_text() const {
        std::ifstream in(file(), std::ios::binary);
        if (!in) return std::nullopt;
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    WindowStateTable file_table() const {
        auto text = file_text();
        if (!text) return {};
        auto table = platform::window_state_parse(*text);
        EXPECT_TRUE(table) << *text;
        return table.value_or(WindowStateTable{});
    }

    void start(std::vector<std::string> args = {}, std::vector<Monitor> monitors = {PRIMARY}) {
        sim::StartOptions options;
        options.home = home_;
        options.args = std::move(args);
        options.monitors = std::move(monitors);
        options.echo_stderr = false;
        sim::start(quillo::program_main, options);
        ASSERT_TRUE(sim::wait_idle());
        ASSERT_TRUE(sim::running()) << sim::stderr_text();
    }
    // Quit Quillo from the tray: the orderly exit.
    void quit() {
        ASSERT_TRUE(sim::click_tray_item(std::string(quillo::TRAY_ID), std::string(quillo::QUIT_ITEM)));
        ASSERT_EQ(sim::wait_exit(), 0);
        sim::stop();
    }
    static sim::WindowInfo main_window() {
        auto w = sim::window("main");
        EXPECT_TRUE(w);
        return w.value_or(sim::WindowInfo{});
    }
    static void expect_bounds(const sim::WindowInfo& w, std::int32_t x, std::int32_t y, double width, double height) {
        EXPECT_EQ(w.x, x);
        EXPECT_EQ(w.y, y);
        EXPECT_EQ(w.width, width);
        EXPECT_EQ(w.height, height);
    }

    std::filesystem::path home_;
};

TEST_F(WindowState, AFirstRunWritesTheMainWindowAsCreated) {
    ASSERT_FALSE(file_text());
    start();
    quit();
    EXPECT_EQ(file_text(), platform::window_state_print({{"main", CREATED}}));
}

TEST_F(WindowState, MovesAndResizesComeBackAtTheNextRun) {
    start();
    ASSERT_TRUE(sim::move_window("main", 300, 200));
    ASSERT_TRUE(sim::resize_window("main", 1200, 800));
    quit();
    const WindowStateRecord saved{1200, 800, 300, 200, 240, 90, false, true, true, false};
    EXPECT_EQ(file_table(), (WindowStateTable{{"main", saved}}));

    // The restore's own move and resize leave the record as it was.
    start();
    auto w = main_window();
    expect_bounds(w, 300, 200, 1200, 800);
    EXPECT_TRUE(w.visible);
    EXPECT_EQ(sim::focused_window(), "main");
    quit();
    EXPECT_EQ(file_table(), (WindowStateTable{{"main", saved}}));
}

TEST_F(WindowState, AHiddenStartRestoresPlaceAndSizeButStaysHidden) {
    write_file({{"main", {1000, 700, 50, 60, 0, 0, false, true, true, false}}});
    start({"--hidden"});
    auto w = main_window();
    expect_bounds(w, 50, 60, 1000, 700);
    EXPECT_FALSE(w.visible);
    EXPECT_EQ(std::count(w.calls.begin(), w.calls.end(), "show"), 0);
    EXPECT_NE(sim::focused_window(), "main");
    quit();
    EXPECT_EQ(file_table().at("main"), (WindowStateRecord{1000, 700, 50, 60, 0, 0, false, true, true, false}));
}

TEST_F(WindowState, ARecordMeetingNoMonitorKeepsTheCreatedPlace) {
    // Saved on a monitor left of the primary one, which is gone now.
    const WindowStateRecord left{800, 600, -1500, 100, -1600, 120, true, true, true, true};
    write_file({{"main", left}});
    start();
    auto w = main_window();
    EXPECT_TRUE(w.maximized);
    EXPECT_TRUE(w.fullscreen);
    ASSERT_TRUE(sim::unmaximize_window("main"));
    expect_bounds(main_window(), 240, 90, 800, 600);
    sim::stop();

    // With the monitor back, the place is used.
    start({}, {PRIMARY, LEFT});
    ASSERT_TRUE(sim::unmaximize_window("main"));
    expect_bounds(main_window(), -1600, 120, 800, 600);
}

TEST_F(WindowState, AMaximizedWindowComesBackMaximizedAndRestoresToItsBounds) {
    start();
    ASSERT_TRUE(sim::move_window("main", 300, 200));
    ASSERT_TRUE(sim::maximize_window("main"));
    quit();
    // The maximize moved the window: its earlier place is in prev_x/prev_y;
    // the size is the last one tracked before it.
    EXPECT_EQ(file_table(), (WindowStateTable{{"main", {1440, 900, 0, 0, 300, 200, true, true, true, false}}}));

    start();
    EXPECT_TRUE(main_window().maximized);
    ASSERT_TRUE(sim::unmaximize_window("main"));
    auto w = main_window();
    EXPECT_FALSE(w.maximized);
    expect_bounds(w, 300, 200, 1440, 900);
}

TEST_F(WindowState, ARecordEqualToTheDefaultIsReplacedByTheCreatedState) {
    write_file({{"main", WindowStateRecord{}}});
    start();
    expect_bounds(main_window(), 240, 90, 1440, 900);
    quit();
    EXPECT_EQ(file_table(), (WindowStateTable{{"main", CREATED}}));
}

TEST_F(WindowState, TheQuickCaptureWindowIsNeverRestoredAndGetsNoRecord) {
    start();
    ASSERT_TRUE(sim::click_tray_item(std::string(quillo::TRAY_ID), std::string(quillo::NEW_NOTE_ITEM)));
    ASSERT_TRUE(sim::move_window("capture", 10, 10));
    quit();
    EXPECT_EQ(file_table(), (WindowStateTable{{"main", CREATED}}));

    // A record under its label from an earlier file is not applied, and it
    // is refreshed from the window at the exit like any other.
    write_file({{"main", CREATED}, {"capture", {100, 100, 5, 5, 0, 0, false, true, true, false}}});
    start();
    auto capture = sim::window("capture");
    ASSERT_TRUE(capture);
    expect_bounds(*capture, 680, 340, 560, 400);
    quit();
    EXPECT_EQ(file_table().at("capture"), (WindowStateRecord{560, 400, 680, 340, 0, 0, false, true, true, false}));
}

TEST_F(WindowState, ARecordOfAnotherLabelIsWrittenBackAsReadAtEveryExit) {
    write_file("{\"main\": [1440, 900, 240, 90, 0, 0, false, true, true, false],"
               " \"settings\": [640, 480, -5, 7, 3, 4, true, false, false, true]}");
    const WindowStateRecord other{640, 480, -5, 7, 3, 4, true, false, false, true};
    for (int run = 0; run < 2; ++run) {
        start();
        ASSERT_TRUE(sim::move_window("main", 20 + run, 30));
        quit();
        EXPECT_EQ(file_table().at("settings"), other);
    }
}

TEST_F(WindowState, ADamagedFileIsIgnoredAndReplacedAtTheNextExit) {
    const std::string good = platform::window_state_print({{"main", {800, 600, 10, 10, 0, 0, false, true, true, false}}});
    for (const std::string& damaged : {
             std::string(good).replace(good.find("\"prev_x\": 0,"), 12, ""),   // a missing field
             std::string(good).replace(good.find("800"), 3, "-1"),             // a negative width
         }) {
        SCOPED_TRACE(damaged);
        write_file(damaged);
        start();
        expect_bounds(main_window(), 240, 90, 1440, 900);
        quit();
        EXPECT_EQ(file_table(), (WindowStateTable{{"main", CREATED}}));
    }
}

TEST_F(WindowState, AMinimizedWindowKeepsItsLastTrackedPlace) {
    start();
    ASSERT_TRUE(sim::move_window("main", 300, 200));
    ASSERT_TRUE(sim::resize_window("main", 1000, 700));
    ASSERT_TRUE(sim::minimize_window("main"));
    // The desktop parks minimized windows far away, with no content left.
    ASSERT_TRUE(sim::move_window("main", -32000, -32000));
    ASSERT_TRUE(sim::resize_window("main", 0, 0));
    quit();
    EXPECT_EQ(file_table(), (WindowStateTable{{"main", {1000, 700, 300, 200, 240, 90, false, true, true, false}}}));
}

TEST_F(WindowState, ResizesOfAMaximizedWindowAreNotTracked) {
    start();
    ASSERT_TRUE(sim::maximize_window("main"));
    ASSERT_TRUE(sim::resize_window("main", 1900, 1000));
    quit();
    EXPECT_EQ(file_table(), (WindowStateTable{{"main", {1440, 900, 0, 0, 240, 90, true, true, true, false}}}));
}

TEST_F(WindowState, TheFullScreenStateAtExitIsSavedAndComesBack) {
    start();
    ASSERT_TRUE(sim::set_window_fullscreen("main", true));
    quit();
    EXPECT_EQ(file_table(), (WindowStateTable{{"main", {1440, 900, 240, 90, 0, 0, false, true, true, true}}}));

    start();
    EXPECT_TRUE(main_window().fullscreen);
    ASSERT_TRUE(sim::set_window_fullscreen("main", false));
    quit();
    EXPECT_EQ(file_table(), (WindowStateTable{{"main", CREATED}}));
}

// A compact file within the read bound is printed longer than itself at the
// exit; the next start still reads it whole, so the records of labels the
// program does not use are kept at every exit.
TEST_F(WindowState, AFileThePrettyPrintingLengthensIsReadBackWhole) {
    constexpr int OTHERS = 7000;
    std::string compact = "{\"main\":[1440,900,240,90,0,0,false,true,true,false]";
    for (int i = 0; i < OTHERS; ++i)
        compact += fmt::format(",\"window-{:05}\":{{\"width\":1024,\"height\":768,\"x\":{},\"y\":{},\"prev_x\":0,"
                               "\"prev_y\":0,\"maximized\":false,\"visible\":true,\"decorated\":true,"
                               "\"fullscreen\":false}}",
                               i, i % 1000, i % 700);
    compact += "}";
    ASSERT_LT(compact.size(), std::size_t{1} << 20);
    write_file(compact);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        start();
        ASSERT_TRUE(sim::move_window("main", 20 + run, 30));
        quit();
        auto text = file_text();
        ASSERT_TRUE(text);
        EXPECT_GT(text->size(), std::size_t{1} << 20);
        EXPECT_LE(text->size(), platform::WINDOW_STATE_FILE_LIMIT);
        auto table = file_table();
        EXPECT_EQ(table.size(), std::size_t{OTHERS} + 1);
        EXPECT_EQ(table["window-06999"], (WindowStateRecord{1024, 768, 999, 6999 % 700, 0, 0, false, true, true, false}));
        EXPECT_EQ(table["main"].x, 20 + run);
    }
}

TEST_F(WindowState, AProcessEndedOtherwiseWritesNothing) {
    write_file({{"main", CREATED}});
    const auto before = file_text();
    start();
    ASSERT_TRUE(sim::move_window("main", 400, 300));
    EXPECT_FALSE(sim::request_close("main"));  // hidden to the tray
    sim::stop();                               // ended in another way: nothing written
    EXPECT_EQ(file_text(), before);
}

TEST_F(WindowState, AWriteThatFailsHalfWayLeavesTheEarlierFileWhole) {
#ifdef _WIN32
    GTEST_SKIP() << "stops the write half-way with a POSIX file-size limit";
#else
    write_file({{"main", CREATED}, {"other", {1, 2, 3, 4, 5, 6, false, true, true, false}}});
    const auto before = file_text();
    start();
    ASSERT_TRUE(sim::move_window("main", 400, 300));
    // Files of this process may not grow beyond 64 bytes while it quits: the
    // write of the new text stops part of the way through.
    auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit small = old_limit;
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    ASSERT_TRUE(sim::click_tray_item(std::string(quillo::TRAY_ID), std::string(quillo::QUIT_ITEM)));
    auto code = sim::wait_exit();
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(file_text(), before);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{std::string(platform::WINDOW_STATE_FILE_NAME)});
#endif
}

}  // namespace
