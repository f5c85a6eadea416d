// The capture shortcut and the quick-capture window, driven as a user would:
// the program starts on the headless desktop with a settings file (or none)
// and shortcuts held by other programs; the tests press keys, click the tray
// and look at the windows, the tray label and standard error.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "config/settings.h"
#include "platform/shortcut.h"
#include "platform/sim/shortcut_sim.h"
#include "platform/sim/sim.h"
#include "src/capture_shortcut.h"
#include "src/capture_window.h"
#include "src/lib.h"

namespace {

namespace sim = platform::sim;
using platform::Key;
using enum platform::ShortcutModifier;
using platform::Shortcut;

const Shortcut CTRL_SHIFT_SPACE{Ctrl | Shift, Key::Space};
const Shortcut ALT_N{Alt, Key::KeyN};
const Shortcut CTRL_ALT_K{Ctrl | Alt, Key::KeyK};

constexpr std::string_view DEFAULT_LABEL = "New note (Ctrl+Shift+Space)";
constexpr std::string_view NO_SHORTCUT_LABEL = "New note";
constexpr std::string_view TAKEN_DEFAULT_LINE =
    "[capture] could not register CommandOrControl+Shift+Space: Ctrl+Shift+Space is already taken by another program";

// The settings file's bytes, or something other than a file in its place.
struct Settings {
    enum class Kind { file, folder, fifo, link_to_dev_zero, link_to_file };
    std::string bytes;
    Kind kind = Kind::file;
};

class Capture : public ::testing::Test {
protected:
    void TearDown() override {
        sim::stop();
        std::error_code ignored;
        if (!home_.empty()) std::filesystem::remove_all(home_, ignored);
    }

    void start(std::optional<Settings> settings = std::nullopt, std::vector<Shortcut> taken = {}) {
        std::random_device rd;
        home_ = std::filesystem::temp_directory_path() / ("quillo-capture-" + std::to_string(rd()));
        auto dir = home_ / ".config" / std::string(config::IDENTIFIER);
        std::filesystem::create_directories(dir);
        if (settings) {
            auto path = dir / std::string(quillo::SETTINGS_FILE_NAME);
            switch (settings->kind) {
                case Settings::Kind::file: std::ofstream(path, std::ios::binary) << settings->bytes; break;
                case Settings::Kind::folder: std::filesystem::create_directories(path); break;
#ifndef _WIN32
                case Settings::Kind::fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
                case Settings::Kind::link_to_dev_zero: std::filesystem::create_symlink("/dev/zero", path); break;
#else
                case Settings::Kind::fifo:
                case Settings::Kind::link_to_dev_zero: FAIL() << "no named pipes or device files on Windows";
#endif
                case Settings::Kind::link_to_file: {
                    auto target = home_ / "dotfiles-settings.json";
                    std::ofstream(target, std::ios::binary) << settings->bytes;
                    std::filesystem::create_symlink(target, path);
                    break;
                }
            }
        }
        for (const auto& s : taken) sim::shortcut_refuse(s);
        sim::StartOptions options;
        options.home = home_;
        options.echo_stderr = false;
        sim::start(quillo::program_main, options);
        ASSERT_TRUE(sim::wait_idle());
        ASSERT_TRUE(sim::running()) << sim::stderr_text();
    }

    static std::vector<std::string> capture_lines() {
        std::vector<std::string> out;
        for (auto& line : sim::stderr_lines())
            if (line.starts_with("[capture]")) out.push_back(line);
        return out;
    }

    static std::string new_note_label() {
        auto tray = sim::tray("velmo");
        if (!tray || tray->menu.empty()) return "<no tray>";
        EXPECT_EQ(tray->menu[0].id, "new_note");
        return tray->menu[0].text;
    }

    static sim::WindowInfo capture() {
        auto info = sim::window(std::string(quillo::CAPTURE_WINDOW_LABEL));
        EXPECT_TRUE(info.has_value());
        return info.value_or(sim::WindowInfo{});
    }

    static void press_and_release(const Shortcut& s) {
        ASSERT_TRUE(sim::shortcut_press(s));
        ASSERT_TRUE(sim::shortcut_release(s));
        ASSERT_TRUE(sim::wait_idle());
    }

    std::filesystem::path home_;
};

// ---- the settings file ---------------------------------------------------------

// Every way the file can be unusable is silent and leaves the default alone.
TEST_F(Capture, UnusableSettingsFallBackToTheDefaultSilently) {
    const std::vector<std::pair<std::string, std::optional<Settings>>> cases = {
        {"no file", std::nullopt},
        {"empty file", Settings{""}},
        {"a folder in its place", Settings{"", Settings::Kind::folder}},
#ifndef _WIN32
        // Neither blocks start-up nor reads without end (POSIX only: Windows
        // has no named pipes in folders and no device files).
        {"a FIFO in its place", Settings{"", Settings::Kind::fifo}},
        {"a link to /dev/zero", Settings{"", Settings::Kind::link_to_dev_zero}},
#endif
        {"a NUL after the value", Settings{std::string("{\"captureShortcut\":\"Ctrl+Alt+K\"}\0garbage", 38)}},
        {"beyond 1 MiB", Settings{R"({"captureShortcut": "Alt+N"})" + std::string(1 << 20, ' ')}},
        {"not JSON", Settings{"{captureShortcut: 'Alt+N'}"}},
        {"trailing text", Settings{R"({"captureShortcut": "Alt+N"} x)"}},
        {"byte-order mark", Settings{"\xEF\xBB\xBF{\"captureShortcut\": \"Alt+N\"}"}},
        {"not UTF-8", Settings{"{\"captureShortcut\": \"Alt+N\", \"x\": \"\xFF\"}"}},
        {"not an object", Settings{R"(["Alt+N"])"}},
        {"no key", Settings{R"({"capture_shortcut": "Alt+N"})"}},
        {"nested key only", Settings{R"({"settings": {"captureShortcut": "Alt+N"}})"}},
        {"a number", Settings{R"({"captureShortcut": 42})"}},
        {"null", Settings{R"({"captureShortcut": null})"}},
        {"an array", Settings{R"({"captureShortcut": ["Alt+N"]})"}},
        {"white space only", Settings{"{\"captureShortcut\": \" \\t\\n\\u3000 \"}"}},
        {"empty text", Settings{R"({"captureShortcut": ""})"}},
    };
    for (const auto& [name, settings] : cases) {
        SCOPED_TRACE(name);
        start(settings);
        EXPECT_EQ(sim::shortcut_grabbed(), std::vector{CTRL_SHIFT_SPACE});
        EXPECT_EQ(new_note_label(), DEFAULT_LABEL);
        EXPECT_EQ(capture_lines(), std::vector<std::string>{});
        TearDown();
    }
}

TEST_F(Capture, UserShortcutIsRegisteredTrimmedAndShownInTheTray) {
    struct Case {
        std::string settings;
        Shortcut registered;
        std::string label;
        Settings::Kind kind = Settings::Kind::file;
    };
    const std::vector<Case> cases = {
        {R"({"captureShortcut": "Alt+N"})", ALT_N, "New note (Alt+N)"},
        // Trimmed of Unicode white space; the trimmed text is what the tray shows.
        {"{\"captureShortcut\": \"\\u00a0 CommandOrControl+Alt+K\\t\\u2003\"}", CTRL_ALT_K, "New note (Ctrl+Alt+K)"},
        // Letter case does not matter to the grammar; the label keeps the user's text.
        {R"({"captureShortcut": "alt + n"})", ALT_N, "New note (alt + n)"},
        // Other keys are ignored.
        {R"({"theme": "dark", "captureShortcut": "Alt+N", "more": {"captureShortcut": 1}})", ALT_N,
         "New note (Alt+N)"},
        // Ignored means not judged: repeated keys and deep nesting elsewhere
        // cost nothing, and a file of 1 MiB is still read.
        {R"({"a": 1, "a": 2, "captureShortcut": "Alt+N", "b": {"c": 1, "c": 2}})", ALT_N, "New note (Alt+N)"},
        {R"({"deep": )" + std::string(100000, '[') + std::string(100000, ']') + R"(, "captureShortcut": "Alt+N"})",
         ALT_N, "New note (Alt+N)"},
        {R"({"captureShortcut": "Alt+N"})" + std::string((1 << 20) - 28, ' '), ALT_N, "New note (Alt+N)"},
        // A repeated "captureShortcut" holds its last value, as an object would.
        {R"({"captureShortcut": "Ctrl+Nope", "captureShortcut": "Alt+N"})", ALT_N, "New note (Alt+N)"},
#ifndef _WIN32
        // A link to a regular file is read through (the Windows build's file
        // library makes no links).
        {R"({"captureShortcut": "Alt+N"})", ALT_N, "New note (Alt+N)", Settings::Kind::link_to_file},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings.substr(0, 80));
        start(Settings{c.settings, c.kind});
        EXPECT_EQ(sim::shortcut_grabbed(), std::vector{c.registered});
        EXPECT_EQ(new_note_label(), c.label);
        EXPECT_EQ(capture_lines(), std::vector<std::string>{});
        TearDown();
    }
}

// ---- failures: one line per failed candidate, in order ---------------------------

TEST_F(Capture, FailedCandidatesAreReportedAndTheNextOneTried) {
    struct Case {
        std::string name;
        std::optional<Settings> settings;
        std::vector<Shortcut> taken;
        std::vector<std::string> lines;
        std::vector<Shortcut> registered;
        std::string label;
    };
    const std::vector<Case> cases = {
        {"invalid user text",
         Settings{R"({"captureShortcut": "  Ctrl+Nope  "})"},
         {},
         {"[capture] invalid shortcut Ctrl+Nope"},
         {CTRL_SHIFT_SPACE},
         std::string(DEFAULT_LABEL)},
        {"user shortcut taken",
         Settings{R"({"captureShortcut": "Alt+N"})"},
         {ALT_N},
         {"[capture] could not register Alt+N: Alt+N is already taken by another program"},
         {CTRL_SHIFT_SPACE},
         std::string(DEFAULT_LABEL)},
        {"default taken, no file", std::nullopt, {CTRL_SHIFT_SPACE}, {std::string(TAKEN_DEFAULT_LINE)}, {},
         std::string(NO_SHORTCUT_LABEL)},
        {"user text equals the taken default",
         Settings{R"({"captureShortcut": "CommandOrControl+Shift+Space"})"},
         {CTRL_SHIFT_SPACE},
         {std::string(TAKEN_DEFAULT_LINE), std::string(TAKEN_DEFAULT_LINE)},
         {},
         std::string(NO_SHORTCUT_LABEL)},
        {"invalid user text and taken default",
         Settings{R"({"captureShortcut": "Ctrl+Shift"})"},
         {CTRL_SHIFT_SPACE},
         {"[capture] invalid shortcut Ctrl+Shift", std::string(TAKEN_DEFAULT_LINE)},
         {},
         std::string(NO_SHORTCUT_LABEL)},
        {"both taken",
         Settings{R"({"captureShortcut": "Alt+N"})"},
         {ALT_N, CTRL_SHIFT_SPACE},
         {"[capture] could not register Alt+N: Alt+N is already taken by another program",
          std::string(TAKEN_DEFAULT_LINE)},
         {},
         std::string(NO_SHORTCUT_LABEL)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.settings, c.taken);
        EXPECT_EQ(capture_lines(), c.lines);
        EXPECT_EQ(sim::shortcut_grabbed(), c.registered);
        EXPECT_EQ(new_note_label(), c.label);
        // Start-up goes on without a shortcut: both windows exist.
        EXPECT_TRUE(sim::window("main").has_value());
        EXPECT_TRUE(sim::window("capture").has_value());
        TearDown();
    }
}

TEST_F(Capture, DiagnosticLinesAreSingleLinesWordForWord) {
    start(Settings{R"({"captureShortcut": "Alt+N"})"}, {ALT_N});
    EXPECT_NE(sim::stderr_text().find(
                  "[capture] could not register Alt+N: Alt+N is already taken by another program\n"),
              std::string::npos);
}

// ---- the quick-capture window ------------------------------------------------------

TEST_F(Capture, WindowIsCreatedHiddenWithItsSettings) {
    start();
    auto w = capture();
    EXPECT_EQ(w.title, "Quick capture");
    EXPECT_EQ(w.width, 560);
    EXPECT_EQ(w.height, 400);
    EXPECT_FALSE(w.visible);
    EXPECT_TRUE(w.skip_taskbar);
    EXPECT_FALSE(w.resizable);
    EXPECT_FALSE(w.settings.minimizable);
    EXPECT_FALSE(w.settings.maximizable);
    EXPECT_TRUE(w.always_on_top);
    EXPECT_FALSE(w.settings.always_on_bottom);
    EXPECT_TRUE(w.centered);
    EXPECT_TRUE(w.decorations);
    EXPECT_TRUE(w.settings.closable);
    EXPECT_FALSE(w.settings.maximized);
    EXPECT_FALSE(w.settings.fullscreen);
    EXPECT_FALSE(w.settings.transparent);
    EXPECT_EQ(w.url, std::string(config::FRONTEND_ORIGIN) + "capture");
    EXPECT_TRUE(w.scripts.empty());
    EXPECT_TRUE(w.calls.empty());
}

TEST_F(Capture, PressTogglesTheWindowAndReleaseDoesNothing) {
    start();
    auto windows = sim::window_labels();

    // First press: the window made at start is centred, shown, focused and told.
    ASSERT_TRUE(sim::shortcut_press(CTRL_SHIFT_SPACE));
    ASSERT_TRUE(sim::wait_idle());
    auto w = capture();
    EXPECT_TRUE(w.visible);
    EXPECT_TRUE(w.focused);
    EXPECT_EQ(w.calls, (std::vector<std::string>{"center", "show", "focus"}));
    EXPECT_EQ(w.scripts, std::vector{quillo::capture_script()});
    EXPECT_EQ(sim::window_labels(), windows);

    // Holding the keys: the system repeats the press; nothing more happens.
    ASSERT_TRUE(sim::shortcut_press(CTRL_SHIFT_SPACE));
    ASSERT_TRUE(sim::shortcut_press(CTRL_SHIFT_SPACE));
    ASSERT_TRUE(sim::shortcut_release(CTRL_SHIFT_SPACE));
    ASSERT_TRUE(sim::wait_idle());
    EXPECT_EQ(capture().calls, w.calls);
    EXPECT_EQ(capture().scripts.size(), 1u);
    EXPECT_TRUE(capture().visible);

    // Second press while it is in front: hidden, and no script.
    press_and_release(CTRL_SHIFT_SPACE);
    w = capture();
    EXPECT_FALSE(w.visible);
    EXPECT_EQ(w.calls.back(), "hide");
    EXPECT_EQ(w.scripts.size(), 1u);
    EXPECT_EQ(sim::window_labels(), windows);
}

TEST_F(Capture, VisibleButUnfocusedWindowIsBroughtBackAndToldAgain) {
    start();
    press_and_release(CTRL_SHIFT_SPACE);
    // The user goes to the main window; the capture window stays visible.
    ASSERT_TRUE(sim::click_tray_item("velmo", "open"));
    ASSERT_TRUE(sim::wait_idle());
    ASSERT_EQ(sim::focused_window(), std::optional<std::string>("main"));
    ASSERT_TRUE(capture().visible);
    auto calls_before = capture().calls.size();

    press_and_release(CTRL_SHIFT_SPACE);
    auto w = capture();
    EXPECT_TRUE(w.visible);
    EXPECT_TRUE(w.focused);
    EXPECT_EQ(std::vector<std::string>(w.calls.begin() + calls_before, w.calls.end()),
              (std::vector<std::string>{"center", "show", "focus"}));
    EXPECT_EQ(w.scripts, (std::vector{quillo::capture_script(), quillo::capture_script()}));
}

TEST_F(Capture, TrayNewNoteTogglesLikeTheShortcut) {
    start(std::nullopt, {CTRL_SHIFT_SPACE});
    ASSERT_EQ(new_note_label(), NO_SHORTCUT_LABEL);
    EXPECT_FALSE(sim::shortcut_press(CTRL_SHIFT_SPACE));  // nothing grabbed it

    ASSERT_TRUE(sim::click_tray_item("velmo", "new_note"));
    ASSERT_TRUE(sim::wait_idle());
    EXPECT_TRUE(capture().visible);
    EXPECT_TRUE(capture().focused);
    EXPECT_EQ(capture().scripts.size(), 1u);

    ASSERT_TRUE(sim::click_tray_item("velmo", "new_note"));
    ASSERT_TRUE(sim::wait_idle());
    EXPECT_FALSE(capture().visible);
    EXPECT_EQ(capture().scripts.size(), 1u);
}

TEST_F(Capture, CloseRequestHidesAndTheNextToggleShowsTheSameWindow) {
    start();
    press_and_release(CTRL_SHIFT_SPACE);
    EXPECT_FALSE(sim::request_close("capture"));
    ASSERT_TRUE(sim::wait_idle());
    EXPECT_FALSE(capture().visible);
    press_and_release(CTRL_SHIFT_SPACE);
    EXPECT_TRUE(capture().visible);
    EXPECT_EQ(capture().scripts.size(), 2u);
}

// The page contract: off "/capture" the document is replaced (no history
// entry); on it, and on any longer path that begins with it, the page gets a
// plain event on its window.
TEST(CaptureScript, IsTheExactPageContract) {
    EXPECT_EQ(quillo::capture_script(),
              "if (!location.pathname.startsWith('/capture')) { location.replace('/capture'); } "
              "else { window.dispatchEvent(new Event('velmo:capture-shown')); }");
}

}  // namespace
