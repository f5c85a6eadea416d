// The framework over the headless backend: plug-ins, the setup hook, the hop
// to the UI thread, exit and restart, windows and their web-view hooks,
// menus, per-user folders and the process-end hooks. Each test starts a small
// program of its own as a sim process.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/app.h"
#include "platform/fs.h"
#include "platform/menu.h"
#include "platform/process.h"
#include "platform/sim/sim.h"
#include "platform/tray.h"
#include "platform/window.h"

namespace {

namespace sim = platform::sim;
using platform::AppHandle;
using platform::ok;

// A window whose page is "index.html" loads this URL itself. Other pages are appended to it, so
// "capture" gives FRONT_END + "capture".
constexpr std::string_view FRONT_END = "https://app.example.test/";

// Guards g_log and g_app, which the sim's program thread writes while the test thread reads them.
std::mutex g_mutex;
// Read by test_main on the program's thread, so start sets it before sim::start.
std::function<void(platform::AppBuilder&)> g_configure;
// Copied into the context each time the program builds its app, so a test assigns it before start.
std::vector<platform::WindowDefinition> g_windows;
// Empty until the program's app has built. A failed build leaves it empty.
std::optional<AppHandle> g_app;
std::vector<std::string> g_log;  // what the program did, in order

void log(std::string what) {
    std::lock_guard lock(g_mutex);
    g_log.push_back(std::move(what));
}

// The identifier names the per-user folders, and window pages resolve against the front-end URL.
// The dereferenced parses rely on these fixed texts parsing.
platform::Context test_context() {
    platform::Context ctx;
    ctx.config.identifier = "test.app";
    ctx.config.frontend_url = *platform::url_parse(FRONT_END);
    ctx.config.windows = g_windows;
    ctx.package_info.version = *platform::version_parse("1.2.3");
    return ctx;
}

// Runs as the sim's program. A failed build prints its error and ends with 101. The handle is
// published before app_run so the test thread can use app() while the loop runs, and the run
// handler logs the Exit event.
int test_main(int argc, char** argv) {
    return platform::program_startup(
        [] {
            auto b = platform::app_builder_new();
            if (g_configure) g_configure(b);
            auto app = platform::app_build(std::move(b), test_context());
            if (!app) {
                platform::stderr_print(app.error().text + "\n");
                platform::process_exit(101);
            }
            {
                std::lock_guard lock(g_mutex);
                g_app = *app;
            }
            platform::app_run(*app, [](AppHandle&, const platform::RunEvent& e) {
                if (e.kind == platform::RunEvent::Kind::Exit) log("exit event");
            });
        },
        argc, argv);
}

// Logs "init name" and returns the given status, so a fail() status makes that plugin's init fail.
// on_exit logs the name together with the exit code.
platform::Plugin plugin(std::string name, platform::Status result = ok()) {
    platform::Plugin p;
    p.name = name;
    p.init = [name, result](AppHandle&) {
        log("init " + name);
        return result;
    };
    p.on_exit = [name](AppHandle&, int code) { log("on_exit " + name + " " + std::to_string(code)); };
    return p;
}

// The create flag decides whether the app opens the window at startup. In the setup test, a
// definition with false is not opened.
platform::WindowDefinition window_def(std::string label, bool create, std::string page = "index.html") {
    platform::WindowDefinition d;
    d.label = std::move(label);
    d.create = create;
    d.url.path = std::move(page);
    return d;
}

class App : public ::testing::Test {
protected:
    void TearDown() override {
        // Stops the sim before clearing the globals, so the program thread is no longer writing
        // them while they are reset.
        sim::stop();
        std::lock_guard lock(g_mutex);
        g_configure = nullptr;
        g_windows.clear();
        g_app.reset();
        g_log.clear();
        std::error_code ignored;
        // The sim's home folder is removed with errors ignored. home_ stays empty if start never
        // reached sim::home.
        if (!home_.empty()) std::filesystem::remove_all(home_, ignored);
    }

    void start(std::function<void(platform::AppBuilder&)> configure, std::vector<std::string> args = {}) {
        // Set before sim::start because test_main reads it from the program's thread. The wait for
        // idle means setup and the startup windows have finished when start returns.
        g_configure = std::move(configure);
        sim::StartOptions options;
        options.args = std::move(args);
        sim::start(test_main, options);
        home_ = sim::home();
        ASSERT_TRUE(sim::wait_idle());
    }

    // Dereferences g_app, so call it only after a start whose build succeeded.
    static AppHandle app() {
        std::lock_guard lock(g_mutex);
        return *g_app;
    }
    // Returns a copy taken under the lock, so the caller compares a snapshot while the program may
    // still log.
    static std::vector<std::string> log_lines() {
        std::lock_guard lock(g_mutex);
        return g_log;
    }

    std::filesystem::path home_;
};

TEST_F(App, PluginsStartInOrderAndTheFirstFailureNamesItsPlugin) {
    start([](auto& b) {
        platform::builder_add_plugin(b, plugin("first"));
        platform::builder_add_plugin(b, plugin("updater", platform::fail("no endpoints")));
        platform::builder_add_plugin(b, plugin("never"));
        platform::builder_set_setup_hook(b, [](AppHandle&) {
            log("setup");
            return ok();
        });
    });
    // Init stops at the first failure. "never" is not initialised, the setup hook does not run,
    // and the program ends with test_main's 101.
    EXPECT_EQ(sim::wait_exit(), 101);
    EXPECT_EQ(log_lines(), (std::vector<std::string>{"init first", "init updater"}));
    EXPECT_EQ(sim::stderr_lines(), std::vector<std::string>{"failed to initialize plugin `updater`: no endpoints"});
}

TEST_F(App, SetupRunsOnceOnTheUiThreadAfterTheDeclaredWindowsThatAskForIt) {
    g_windows = {window_def("auto", true), window_def("later", false)};
    start([](auto& b) {
        platform::builder_set_setup_hook(b, [](AppHandle& app) {
            log(platform::is_main_thread() ? "setup on ui" : "setup elsewhere");
            log(std::string("auto ") + (platform::window_get_by_label(app, "auto") ? "exists" : "missing"));
            return ok();
        });
    });
    // Setup runs on the UI thread, and "auto" already exists when it does. "later" was declared
    // with create false and stays unopened.
    EXPECT_EQ(log_lines(), (std::vector<std::string>{"setup on ui", "auto exists"}));
    EXPECT_EQ(sim::window_labels(), std::vector<std::string>{"auto"});
    EXPECT_EQ(sim::window("auto")->url, FRONT_END);
}

TEST_F(App, ExitRunsThePluginsOnExitThenEndsWithTheCode) {
    start([](auto& b) {
        platform::builder_add_plugin(b, plugin("store"));
        platform::builder_set_setup_hook(b, [](AppHandle&) {
            // Registers a hook for the end of the process, which runs after the Exit event.
            platform::detail::at_process_end([] { log("process end"); });
            return ok();
        });
    });
    platform::app_exit(app(), 7);
    EXPECT_EQ(sim::wait_exit(), 7);
    // The order on exit is: each plugin's on_exit with the code, then the run handler's Exit
    // event, then the process-end hooks.
    EXPECT_EQ(log_lines(),
              (std::vector<std::string>{"init store", "on_exit store 7", "exit event", "process end"}));
}

TEST_F(App, RunOnMainThreadIsInlineThereAndQueuedElsewhere) {
    start([](auto&) {});
    std::atomic<bool> ran_inline = false;
    // From the test thread this task is queued to the UI thread. Inside it, the nested call runs
    // before returning, which the flag records.
    auto st = platform::run_on_main_thread(app(), [&] {
        bool before = true;
        EXPECT_TRUE(platform::is_main_thread());
        EXPECT_TRUE(platform::run_on_main_thread(app(), [&] { before = false; }));
        ran_inline = !before;  // the nested task ran inside the call
    });
    EXPECT_TRUE(st);
    ASSERT_TRUE(sim::wait_idle());
    EXPECT_TRUE(ran_inline);
    // The waiting form blocks the test thread until the task has run on the UI thread, and returns
    // the task's result.
    EXPECT_EQ(platform::run_on_main_thread_wait(app(), [] { return platform::is_main_thread(); }), true);
    platform::app_exit(app(), 0);
    ASSERT_EQ(sim::wait_exit(), 0);
    // After the program has exited, a task can no longer be queued and the call reports failure.
    EXPECT_FALSE(platform::run_on_main_thread(app(), [] {}));
}

TEST_F(App, RestartCleansUpStartsTheSameProgramAndEndsWithZero) {
    g_windows = {window_def("main", true)};
    start([](auto&) {}, {"--hidden", "x"});
    // Restart is requested on the UI thread. The program ends with 0, and the sim records one
    // spawn of the default executable with the original arguments.
    platform::run_on_main_thread(app(), [] { platform::app_restart(app()); });
    EXPECT_EQ(sim::wait_exit(), 0);
    auto spawned = sim::spawned();
    ASSERT_EQ(spawned.size(), 1u);
    EXPECT_EQ(spawned[0].program, sim::DEFAULT_EXE);
    EXPECT_EQ(spawned[0].args, (std::vector<std::string>{"--hidden", "x"}));
    ASSERT_TRUE(sim::window("main"));
    // The sim keeps the main window's record, hidden rather than removed.
    EXPECT_FALSE(sim::window("main")->visible);
}

TEST_F(App, PerUserFoldersAreNamedAfterTheIdentifier) {
    start([](auto&) {});
    // Folders follow the .config and .local/share layout under the sim's home, with test_context's
    // identifier as the last part. Logs sit inside the data folder.
    EXPECT_EQ(platform::app_config_dir(app()), (home_ / ".config" / "test.app").string());
    EXPECT_EQ(platform::app_data_dir(app()), (home_ / ".local" / "share" / "test.app").string());
    EXPECT_EQ(platform::app_log_dir(app()), (home_ / ".local" / "share" / "test.app" / "logs").string());
}

TEST_F(App, StateStoreKeepsTheFirstRecordOfAType) {
    start([](auto&) {});
    struct Record {
        int n;
    };
    EXPECT_EQ(platform::state_get<Record>(app()), nullptr);
    platform::state_manage(app(), std::make_shared<Record>(Record{1}));
    // A second record of the same type is ignored, so state_get still returns n == 1. Before any
    // state_manage it returns nullptr.
    platform::state_manage(app(), std::make_shared<Record>(Record{2}));
    EXPECT_EQ(platform::state_get<Record>(app())->n, 1);
}

// Windows built from the test's thread wait for the UI thread.
class Windows : public App {
protected:
    // On failure, this reports the build error and returns a default-constructed Window. The idle
    // wait lets the UI thread finish the build before the test looks at the sim.
    platform::Window build(platform::WindowBuilder b) {
        auto w = platform::window_build(std::move(b));
        EXPECT_TRUE(w) << (w ? "" : w.error().text);
        EXPECT_TRUE(sim::wait_idle());
        return w ? *w : platform::Window{};
    }
};

TEST_F(Windows, PagesResolveAgainstTheFrontEnd) {
    start([](auto&) {});
    build(platform::window_builder_new(app(), "front", "index.html"));
    build(platform::window_builder_new(app(), "capture", "capture"));
    EXPECT_EQ(sim::window("front")->url, FRONT_END);
    EXPECT_EQ(sim::window("capture")->url, std::string(FRONT_END) + "capture");
    // Labels are unique: a second window labelled "front" fails to build.
    auto again = platform::window_build(platform::window_builder_new(app(), "front", "index.html"));
    EXPECT_FALSE(again);
}

TEST_F(Windows, NavigationTargetsThatDoNotParseProceedUnjudged) {
    start([](auto&) {});
    auto b = platform::window_builder_new(app(), "w", "index.html");
    std::vector<std::string> judged;
    // The handler records each parsed target and allows it unless the host is blocked.test.
    platform::window_builder_on_navigation(b, [&judged](const platform::Url& u) {
        judged.push_back(u.href());
        return u.host() != std::optional<std::string_view>("blocked.test");
    });
    build(std::move(b));
    EXPECT_EQ(sim::navigate("w", "https://blocked.test/x"), false);
    EXPECT_EQ(sim::window("w")->url, FRONT_END);
    // The window keeps the target text as given. The handler, however, saw the parsed href, with
    // scheme and host lowercased and a "/" path added.
    EXPECT_EQ(sim::navigate("w", "HTTPS://Other.test"), true);
    EXPECT_EQ(sim::window("w")->url, "HTTPS://Other.test");
    // A target that does not parse proceeds without calling the handler. judged therefore holds
    // only the initial load and the two parsed targets.
    EXPECT_EQ(sim::navigate("w", "http://[::1"), true);  // not a URL
    EXPECT_EQ(judged, (std::vector<std::string>{std::string(FRONT_END), "https://blocked.test/x", "https://other.test/"}));
}

TEST_F(Windows, DownloadsWithUnparsableUrlsAreCancelledAndNotReported) {
    start([](auto&) {});
    auto b = platform::window_builder_new(app(), "w", "index.html");
    std::vector<std::string> seen;
    platform::window_builder_on_download(b, [&seen](platform::Window&, platform::DownloadEvent& e) {
        if (e.kind == platform::DownloadEvent::Kind::Requested) {
            seen.push_back("requested " + e.url.href());
            // Setting destination on a Requested event changes where the file is saved, as
            // started->destination shows.
            e.destination = "/downloads/renamed.pdf";
        } else {
            seen.push_back("finished " + e.url.href() + " " + e.path.value_or("-") + (e.success ? " ok" : " failed"));
        }
        return true;
    });
    build(std::move(b));
    auto started = sim::start_download("w", "https://files.test/a.pdf", "/downloads/a.pdf");
    ASSERT_TRUE(started);
    EXPECT_TRUE(started->proceed);
    EXPECT_EQ(started->destination, "/downloads/renamed.pdf");
    // A download whose URL does not parse is cancelled without calling the handler.
    auto bad = sim::start_download("w", "https://[bad/a.pdf", "/downloads/a.pdf");
    ASSERT_TRUE(bad);
    EXPECT_FALSE(bad->proceed);
    // The sim accepts the finish of that download, but the handler is not told of it either, so
    // seen holds only the good download's two events.
    EXPECT_TRUE(sim::finish_download("w", "https://[bad/a.pdf", "/downloads/a.pdf", true));
    EXPECT_TRUE(sim::finish_download("w", "https://files.test/a.pdf", "/downloads/renamed.pdf", true));
    EXPECT_EQ(seen, (std::vector<std::string>{"requested https://files.test/a.pdf",
                                              "finished https://files.test/a.pdf /downloads/renamed.pdf ok"}));
}

TEST_F(Windows, AnUnpreventedCloseRemovesTheWindow) {
    start([](auto&) {});
    auto w = build(platform::window_builder_new(app(), "w", "index.html"));
    // Nothing prevents the close, so it goes through and the label is freed.
    EXPECT_TRUE(sim::request_close("w"));
    ASSERT_TRUE(sim::wait_idle());
    EXPECT_FALSE(platform::window_get_by_label(app(), "w"));
    EXPECT_TRUE(sim::window_labels().empty());
    // The dropped window's handle still answers: the window is closed.
    auto visible = platform::window_is_visible(w);
    ASSERT_FALSE(visible);
    EXPECT_EQ(visible.error().text, platform::WINDOW_CLOSED);
    auto shown = platform::window_show(w);
    ASSERT_FALSE(shown);
    EXPECT_EQ(shown.error().text, platform::WINDOW_CLOSED);
}

TEST_F(Windows, MessagesFromAnotherThreadAreQueuedAndQueriesWait) {
    start([](auto&) {});
    auto w = build(platform::window_builder_new(app(), "w", "index.html"));
    EXPECT_TRUE(platform::window_hide(w));
    EXPECT_EQ(platform::window_is_visible(w), false);  // queued before the query
    EXPECT_TRUE(platform::window_show(w));
    EXPECT_TRUE(platform::window_set_focus(w));
    // Focus reads back true because the query runs on the UI thread after the queued show and
    // focus.
    EXPECT_EQ(platform::window_is_focused(w), true);
    EXPECT_TRUE(platform::window_eval_script(w, "1+1"));
    ASSERT_TRUE(sim::wait_idle());
    // The script reaches the window only once the queue drains, hence the wait before reading
    // scripts.
    EXPECT_EQ(sim::window("w")->scripts, std::vector<std::string>{"1+1"});
}

TEST_F(App, MenuItemsChangeFromAnyThreadAndClicksReachTheHandlerOnTheUiThread) {
    std::vector<std::string> clicks;
    start([&clicks](auto& b) {
        platform::builder_set_setup_hook(b, [&clicks](AppHandle& app) {
            auto item = platform::menu_item_new(app, "a", "A", true, std::nullopt);
            auto off = platform::menu_item_new(app, "off", "Off", false, std::nullopt);
            auto check = platform::check_menu_item_new(app, "c", "C", true, false, std::nullopt);
            auto menu = platform::menu_with_items(app, {*item, *off, *check});
            auto tray = platform::tray_builder_new("t");
            platform::tray_set_menu(tray, *menu);
            platform::tray_on_menu_event(tray, [&clicks](AppHandle&, std::string id) {
                clicks.push_back(id + (platform::is_main_thread() ? "@ui" : "@other"));
            });
            // The item is kept in the app's state so the test thread can fetch it after start.
            platform::state_manage(app, std::make_shared<platform::MenuItem>(*item));
            // A tray that fails to build makes setup fail, which ends the program.
            return platform::tray_build(std::move(tray), app).has_value() ? ok() : platform::fail("tray");
        });
    });
    auto item = *platform::state_get<platform::MenuItem>(app());
    EXPECT_TRUE(platform::menu_item_set_text(item, "Renamed"));
    EXPECT_EQ(platform::menu_item_text(item), "Renamed");
    EXPECT_TRUE(platform::menu_item_set_enabled(item, false));
    EXPECT_EQ(platform::menu_item_is_enabled(item), false);
    // The clicks on "a" and "off" are refused. Only the click on "c" reaches the handler, on the
    // UI thread, after which the item reads as checked.
    EXPECT_FALSE(sim::click_tray_item("t", "a"));
    EXPECT_FALSE(sim::click_tray_item("t", "off"));
    EXPECT_TRUE(sim::click_tray_item("t", "c"));
    EXPECT_EQ(sim::tray("t")->menu[2].checked, true);
    EXPECT_EQ(clicks, std::vector<std::string>{"c@ui"});
}

}  // namespace
