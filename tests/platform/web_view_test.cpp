// The web view environment's rules: browser arguments, the proxy they name,
// the interface language, the settings and their order, the missing-runtime
// dialog and its links; then, on the headless backend, how window_build
// uses them: one environment per user data folder and the file-drop rule.
#include <gtest/gtest.h>

#include <mutex>

#include "platform/app.h"
#include "platform/process.h"
#include "platform/sim/opener_sim.h"
#include "platform/sim/sim.h"
#include "platform/sim/web_view_sim.h"
#include "platform/web_view.h"
#include "platform/window.h"

namespace {

namespace sim = platform::sim;
using platform::ProxyEndpoint;
using platform::WebViewSetting;
using Id = platform::WebViewSettingId;
using Kind = ProxyEndpoint::Kind;

// The disabled-features argument and the autoplay argument joined by one space; when no arguments
// are configured and autoplay is on, this is the whole argument string.
constexpr std::string_view DEFAULT_ARGUMENTS =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --autoplay-policy=no-user-gesture-required";

// ---- browser arguments ------------------------------------------------------

TEST(BrowserArguments, BuiltFromTheWindowsSettings) {
    struct Case {
        std::optional<std::string> additional;
        bool autoplay;
        std::optional<ProxyEndpoint> proxy;
        std::string expected;
    } cases[] = {
        {std::nullopt, true, std::nullopt, std::string(DEFAULT_ARGUMENTS)},
        {std::nullopt, false, std::nullopt, "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection"},
        {std::nullopt, true, ProxyEndpoint{Kind::Http, "proxy.test", "3128"},
         std::string(DEFAULT_ARGUMENTS) + " --proxy-server=http://proxy.test:3128"},
        {std::nullopt, false, ProxyEndpoint{Kind::Socks5, "127.0.0.1", "1080"},
         "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --proxy-server=socks5://127.0.0.1:1080"},
        // Configured arguments are used unchanged: nothing is added, not even for a proxy.
        {"--lang=de --foo", true, ProxyEndpoint{Kind::Http, "proxy.test", "3128"}, "--lang=de --foo"},
        {"", true, std::nullopt, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::browser_arguments(c.additional, c.autoplay, c.proxy), c.expected);
    // Pinning the two constants' lengths makes any edit to either argument text fail here.
    EXPECT_EQ(platform::DISABLED_FEATURES_ARGUMENT.size(), 62u);
    EXPECT_EQ(platform::AUTOPLAY_ARGUMENT.size(), 43u);
}

// Only http and socks5 are accepted. An http URL without a port gets 80, a socks5 URL without a
// port is rejected, https is rejected, and an IPv6 host keeps its brackets.
TEST(BrowserArguments, ProxyFromTheWindowsProxyUrl) {
    struct Case {
        std::string url;
        std::optional<ProxyEndpoint> expected;  // none: an error
    } cases[] = {
        {"http://proxy.test:3128/", ProxyEndpoint{Kind::Http, "proxy.test", "3128"}},
        {"http://proxy.test/", ProxyEndpoint{Kind::Http, "proxy.test", "80"}},
        {"socks5://10.0.0.2:1080", ProxyEndpoint{Kind::Socks5, "10.0.0.2", "1080"}},
        {"http://[::1]:8080/", ProxyEndpoint{Kind::Http, "[::1]", "8080"}},
        {"https://proxy.test:443/", std::nullopt},
        {"socks5://proxy.test", std::nullopt},
    };
    for (const auto& c : cases) {
        // Every URL in the table is expected to parse; only the proxy rule is under test.
        auto got = platform::proxy_endpoint(platform::url_parse(c.url).value());
        if (c.expected) {
            ASSERT_TRUE(got) << c.url << ": " << got.error().text;
            EXPECT_EQ(*got, c.expected) << c.url;
        } else {
            EXPECT_FALSE(got) << c.url;
        }
    }
    // No proxy URL is not an error: the result succeeds and holds nullopt.
    EXPECT_EQ(platform::proxy_endpoint(std::nullopt).value(), std::nullopt);
    EXPECT_EQ(platform::proxy_endpoint(platform::url_parse("ftp://p.test/").value()).error().text,
              "unsupported proxy scheme `ftp`: use http or socks5");
}

// ---- interface language -------------------------------------------------------

TEST(InterfaceLanguage, ANameThatDoesNotFitLeavesTheLanguageToTheEngine) {
    const std::string fits(31, 'a'), too_long(32, 'a');
    // 30 units and a character outside the basic plane (two units): 32.
    const std::string astral = std::string(29, 'a') + "\xF0\x9F\x98\x80";
    struct Case {
        std::optional<std::string> name, expected;
    } cases[] = {
        {"en-US", "en-US"},
        {"sr-Cyrl-RS", "sr-Cyrl-RS"},
        {fits, fits},
        {too_long, std::nullopt},
        {std::string(85, 'x'), std::nullopt},
        {astral, astral},
        {astral + "b", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    // The limit counts UTF-16 units, not bytes. The astral name is 33 bytes but only 29 + 2 = 31
    // units, so it is kept. One more "b" makes 32 units, and the name is dropped. The empty name
    // and a missing name also leave the language to the engine.
    for (const auto& c : cases) EXPECT_EQ(platform::interface_language(c.name), c.expected) << c.name.value_or("-");
}

// The locale comes from LC_ALL when it is set and non-empty, then LC_MESSAGES, then LANG. The
// codeset and modifier are stripped and the underscore becomes a hyphen, so "pt_BR.UTF-8@x" gives
// "pt-BR". LANGUAGE wins over these, taking its first entry that is not C (":C:nl_BE" gives
// "nl-BE"), but only when the locale is not plain C or POSIX. No locale at all counts as C.
// C.UTF-8 alone gives nullopt, yet it still lets LANGUAGE through.
TEST(InterfaceLanguage, PosixLocaleFromTheEnvironmentInTheCLibrarysOrder) {
    using Env = std::map<std::string, std::string, std::less<>>;
    struct Case {
        Env env;
        std::optional<std::string> expected;
    } cases[] = {
        {{{"LANG", "de_AT.UTF-8"}}, "de-AT"},
        {{{"LANG", "de_AT.UTF-8"}, {"LC_MESSAGES", "fr_CA.UTF-8"}}, "fr-CA"},
        {{{"LANG", "de_AT.UTF-8"}, {"LC_MESSAGES", "fr_CA"}, {"LC_ALL", "pt_BR.UTF-8@x"}}, "pt-BR"},
        {{{"LANG", "de_AT.UTF-8"}, {"LANGUAGE", "sv:en"}}, "sv"},
        {{{"LANG", "de_AT.UTF-8"}, {"LANGUAGE", ":C:nl_BE"}}, "nl-BE"},
        {{{"LANG", "ca_ES@valencia"}}, "ca-ES"},
        {{{"LANG", "sr_RS.UTF-8@latin"}, {"LC_ALL", ""}}, "sr-RS"},
        // The C locale: LANGUAGE is ignored and the engine chooses.
        {{{"LANGUAGE", "sv"}}, std::nullopt},
        {{{"LANG", "C"}, {"LANGUAGE", "sv"}}, std::nullopt},
        {{{"LC_ALL", "POSIX"}, {"LANG", "de_DE"}}, std::nullopt},
        {{{"LANG", "C.UTF-8"}}, std::nullopt},
        {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "fr_CA:en"}}, "fr-CA"},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        // The lookup returns nullopt for an unset variable, which keeps it distinct from one set
        // to the empty string, as in the empty LC_ALL row.
        auto got = platform::posix_locale_name([&](std::string_view name) -> std::optional<std::string> {
            auto it = c.env.find(name);
            if (it == c.env.end()) return std::nullopt;
            return it->second;
        });
        EXPECT_EQ(got, c.expected) << ::testing::PrintToString(c.env);
    }
}

// ---- settings -------------------------------------------------------------------

TEST(WebViewSettings, TheTableInItsOrder) {
    platform::WindowDefinition def;  // the builder's defaults, as both windows keep them
    // Each row carries the setting's id and its enabled value, and for the colour scheme a theme.
    // A row whose value is nullopt, such as the accelerator keys or an unset colour scheme, is
    // left untouched.
    const std::vector<WebViewSetting> expected = {
        {Id::StatusBar, false},
        {Id::DefaultContextMenus, true},
        {Id::ZoomControl, false},
        {Id::DevTools, false},
        {Id::Script, true},
        {Id::BrowserAcceleratorKeys, std::nullopt, std::nullopt, true},
        {Id::GeneralAutofill, true, std::nullopt, true},
        {Id::PinchZoom, false, std::nullopt, true},
        {Id::SwipeNavigation, false, std::nullopt, true},
        {Id::NonClientRegionSupport, true, std::nullopt, true},
        {Id::PreferredColorScheme, std::nullopt, std::nullopt},
    };
    EXPECT_EQ(platform::web_view_settings(def), expected);

    // The rows that follow a window's own settings.
    def.zoom_hotkeys_enabled = true;
    def.devtools = true;
    def.javascript_disabled = true;
    def.general_autofill_enabled = false;
    def.theme = "dark";
    // Index 2 (zoom control) and index 7 (pinch zoom) both follow zoom_hotkeys_enabled. Index 3
    // follows devtools. Index 4 (script) is the inverse of javascript_disabled. Index 6 follows
    // general_autofill_enabled. Index 10 carries the theme string.
    auto changed = platform::web_view_settings(def);
    EXPECT_EQ(changed[2].enabled, true);
    EXPECT_EQ(changed[3].enabled, true);
    EXPECT_EQ(changed[4].enabled, false);
    EXPECT_EQ(changed[6].enabled, false);
    EXPECT_EQ(changed[7].enabled, true);
    EXPECT_EQ(changed[10].theme, "dark");
}

TEST(WebViewSettings, AppliedInOrderUntilTheFirstFailure) {
    auto settings = platform::web_view_settings({});
    std::vector<Id> applied;
    // All nine rows that hold a value reach the callback, in table order; the two nullopt rows are
    // skipped.
    auto all = platform::apply_web_view_settings(settings, [&](const WebViewSetting& s) {
        applied.push_back(s.id);
        return platform::ok();
    });
    EXPECT_TRUE(all);
    // Untouched rows are not handed to the engine.
    EXPECT_EQ(applied, (std::vector<Id>{Id::StatusBar, Id::DefaultContextMenus, Id::ZoomControl, Id::DevTools,
                                        Id::Script, Id::GeneralAutofill, Id::PinchZoom, Id::SwipeNavigation,
                                        Id::NonClientRegionSupport}));
    applied.clear();
    // DevTools is the fourth row to be applied. Its failure ends the run, so Script and every
    // later row are never applied, and the error text is passed back unchanged.
    auto failed = platform::apply_web_view_settings(settings, [&](const WebViewSetting& s) -> platform::Status {
        applied.push_back(s.id);
        if (s.id == Id::DevTools) return platform::fail("E_NOINTERFACE");
        return platform::ok();
    });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text, "E_NOINTERFACE");
    EXPECT_EQ(applied, (std::vector<Id>{Id::StatusBar, Id::DefaultContextMenus, Id::ZoomControl, Id::DevTools}));
}

// ---- the missing-runtime dialog ------------------------------------------------------

TEST(RuntimeMissingDialog, ContentByteForByte) {
    // The download URL appears twice in the content: once as the link's href and once as its
    // visible text.
    auto dialog = platform::runtime_missing_dialog("https://get.runtime.test/download/");
    EXPECT_EQ(dialog.title, "Error");
    EXPECT_EQ(dialog.icon, platform::TaskDialog::Icon::Error);
    EXPECT_EQ(dialog.buttons, platform::TaskDialog::Buttons::Ok);
    EXPECT_TRUE(dialog.hyperlinks);
    EXPECT_TRUE(dialog.allow_cancellation);
    EXPECT_EQ(dialog.content,
              "Could not find the WebView2 Runtime.\n"
              "\n"
              "Make sure it is installed or download it from "
              "<a href=\"https://get.runtime.test/download/\">https://get.runtime.test/download/</a>\n"
              "\n"
              "You may have it installed on another user account, but it is not available for this one.\n");
}

// task_dialog_runs splits the content into runs of plain text, whose target is nullopt, and link
// runs that hold the link text and the href. Only a whole <a href="...">text</a> with a quoted
// href becomes a link. Anything else, such as an unclosed or unquoted tag, stays in the text run,
// and empty content gives no runs.
TEST(RuntimeMissingDialog, ContentRunsAndLinkClicks) {
    using Run = platform::DialogRun;
    struct Case {
        std::string content;
        std::vector<Run> expected;
    } cases[] = {
        {platform::runtime_missing_dialog("https://d.test/").content,
         {{"Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it from ", std::nullopt},
          {"https://d.test/", "https://d.test/"},
          {"\n\nYou may have it installed on another user account, but it is not available for this one.\n",
           std::nullopt}}},
        {"<a href=\"x:1\">one</a><a href=\"x:2\">two</a>", {{"one", "x:1"}, {"two", "x:2"}}},
        // Markup that is not a whole link stays text.
        {"see <a href=\"x:1\">unclosed", {{"see <a href=\"x:1\">unclosed", std::nullopt}}},
        {"<a href=x>bare</a>", {{"<a href=x>bare</a>", std::nullopt}}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::task_dialog_runs(c.content), c.expected) << c.content;

    // A click opens the target with the system's handler; a target that is
    // not a URL opens nothing.
    sim::opener_reset();
    // The simulated opener records each URL it is handed, so only the first click shows up. The
    // resets before and after keep that record from leaking into other tests.
    platform::task_dialog_link_clicked("https://d.test/");
    platform::task_dialog_link_clicked("javascript-free text");
    EXPECT_EQ(sim::opener_opened_urls(), std::vector<std::string>{"https://d.test/"});
    sim::opener_reset();
}

// ---- window_build on the headless backend ----------------------------------------------

std::mutex g_mutex;
// Written by the window event listener on the app's side and read by the test thread, so every
// access holds g_mutex.
std::vector<std::string> g_events;  // drag events the listener saw: "kind label x,y paths"
// Set by start before the app launches, and called from the setup hook once the app is built.
std::function<platform::Status(platform::AppHandle&)> g_setup;

// A kind other than enter, over or drop prints as "leave". Paths are appended with a single space
// each and are not quoted, so "b c.png" reads as one path only because of the expected list.
std::string describe(platform::Window& w, const platform::WindowEvent& e) {
    using K = platform::WindowEvent::Kind;
    std::string kind = e.kind == K::DragEnter  ? "enter"
                       : e.kind == K::DragOver ? "over"
                       : e.kind == K::DragDrop ? "drop"
                                               : "leave";
    std::string out = kind + " " + w.label() + " " + std::to_string(e.x) + "," + std::to_string(e.y);
    for (const auto& p : e.paths) out += " " + p;
    return out;
}

// The program run by the headless backend. It builds an app whose setup hook forwards to g_setup,
// and whose listener keeps only the four drag event kinds. The identifier names the default
// profile folder, which the first build test expects under home/.local/share. A failed build exits
// with code 101 before the run loop starts.
int drop_main(int argc, char** argv) {
    return platform::program_startup(
        [] {
            auto b = platform::app_builder_new();
            platform::builder_set_setup_hook(b, [](platform::AppHandle& app) { return g_setup(app); });
            platform::builder_add_window_event_listener(b, [](platform::Window& w, const platform::WindowEvent& e) {
                using K = platform::WindowEvent::Kind;
                if (e.kind != K::DragEnter && e.kind != K::DragOver && e.kind != K::DragDrop && e.kind != K::DragLeave)
                    return;
                std::lock_guard lock(g_mutex);
                g_events.push_back(describe(w, e));
            });
            platform::Context ctx;
            ctx.config.identifier = "test.web.view";
            ctx.config.frontend_url = *platform::url_parse("https://app.example.test/");
            auto app = platform::app_build(std::move(b), std::move(ctx));
            if (!app) platform::process_exit(101);
            platform::app_run(*app, [](platform::AppHandle&, const platform::RunEvent&) {});
        },
        argc, argv);
}

class WebViewBuild : public ::testing::Test {
protected:
    // Stopping the backend first means no listener can still be running while the shared event
    // list and the setup function are cleared.
    void TearDown() override {
        sim::stop();
        std::lock_guard lock(g_mutex);
        g_events.clear();
        g_setup = nullptr;
    }

    // Builds the windows in the setup hook.
    void start(std::vector<platform::WindowBuilder (*)(const platform::AppHandle&)> windows,
               sim::StartOptions options = {}) {
        // Windows are built in the order given. The first failed build returns its error from the
        // setup hook, so no later window is built; the proxy test relies on this, expecting no
        // windows and the error on stderr.
        g_setup = [windows](platform::AppHandle& app) -> platform::Status {
            for (auto make : windows)
                if (auto w = platform::window_build(make(app)); !w) return std::unexpected(w.error());
            return platform::ok();
        };
        // Keeps the backend's stderr out of the test output; stderr_text can still read it.
        options.echo_stderr = false;
        sim::start(drop_main, options);
        // Waiting for idle ensures that the setup hook, and with it every window build, has
        // finished before the test inspects the windows.
        ASSERT_TRUE(sim::wait_idle());
    }

    static std::vector<std::string> events() {
        std::lock_guard lock(g_mutex);
        return g_events;
    }
};

// With drag-drop turned off, dropped files go to the page, seen as page_drops, and produce no
// window drag events.
platform::WindowBuilder page_window(const platform::AppHandle& app) {
    auto b = platform::window_builder_new(app, "page", "page");
    b.def.drag_drop_enabled = false;
    return b;
}
// Keeps the default drag-drop setting, so drops arrive as the window's own drag events instead.
platform::WindowBuilder framework_window(const platform::AppHandle& app) {
    return platform::window_builder_new(app, "framework", "framework");
}
// A folder and arguments of its own, which the first build test shows giving this window a
// separate environment with "--own" used unchanged.
platform::WindowBuilder own_folder_window(const platform::AppHandle& app) {
    auto b = platform::window_builder_new(app, "own", "own");
    b.def.data_directory = "/data/own";
    b.def.additional_browser_args = "--own";
    return b;
}

// The page and framework windows use the same default profile folder, so the framework gets the
// very environment the page created first. The own window has its own folder. The language in both
// comes from the simulated UI locale.
TEST_F(WebViewBuild, WebViewsOfOneUserDataFolderShareTheEnvironmentTheFirstMade) {
    sim::StartOptions options;
    options.ui_locale = "fr-CA";
    start({page_window, own_folder_window, framework_window}, options);
    auto page = sim::window("page").value(), own = sim::window("own").value(),
         framework = sim::window("framework").value();
    const auto profile = (sim::home() / ".local" / "share" / "test.web.view").string();
    EXPECT_EQ(page.web_view.environment,
              (platform::WebViewEnvironment{profile, std::string(DEFAULT_ARGUMENTS), "fr-CA", true, std::nullopt}));
    EXPECT_EQ(framework.web_view.environment, page.web_view.environment);
    EXPECT_EQ(own.web_view.environment,
              (platform::WebViewEnvironment{"/data/own", "--own", "fr-CA", true, std::nullopt}));
    EXPECT_EQ(page.profile_dir, profile);
    // The settings handed to the engine are exactly the table computed from the window's own
    // definition.
    EXPECT_EQ(page.web_view.settings, platform::web_view_settings(page.settings));
}

// When the local data folder is unknown, the user data folder is left to the engine and
// profile_dir is empty. The 40-character locale exceeds the 31-unit limit, so the language is
// nullopt. Both windows are still built and share one environment.
TEST_F(WebViewBuild, AnUnknownDataFolderLeavesTheEnginesDefaultAndANameTooLongItsLanguage) {
    sim::StartOptions options;
    options.local_data_folder_unknown = true;
    options.ui_locale = std::string(40, 'x');
    start({page_window, framework_window}, options);
    ASSERT_EQ(sim::window_labels(), (std::vector<std::string>{"page", "framework"})) << sim::stderr_text();
    auto page = sim::window("page").value();
    EXPECT_EQ(page.web_view.environment.user_data_folder, std::nullopt);
    EXPECT_EQ(page.web_view.environment.language, std::nullopt);
    EXPECT_EQ(page.profile_dir, "");
    EXPECT_EQ(sim::window("framework")->web_view.environment, page.web_view.environment);
}

TEST_F(WebViewBuild, DroppedFilesReachThePageOrOnlyTheWindowsDragEvents) {
    start({page_window, framework_window});
    const std::vector<std::string> files = {"/home/u/a.txt", "/home/u/b c.png"};
    ASSERT_TRUE(sim::drag_files("page", files, 10, 20));
    ASSERT_TRUE(sim::drag_files("framework", files, 30, 40));
    // The final false makes this drag end without a drop: the framework window sees enter and
    // over, then leave at 0,0 with no paths.
    ASSERT_TRUE(sim::drag_files("framework", {"/home/u/kept.txt"}, 5, 6, false));
    ASSERT_TRUE(sim::wait_idle());
    EXPECT_EQ(sim::window("page")->page_drops, std::vector<std::vector<std::string>>{files});
    EXPECT_TRUE(sim::window("framework")->page_drops.empty());
    // The page's drag produced no events. Only enter and drop carry the paths; over and leave
    // carry none.
    EXPECT_EQ(events(), (std::vector<std::string>{
                            "enter framework 30,40 /home/u/a.txt /home/u/b c.png",
                            "over framework 30,40",
                            "drop framework 30,40 /home/u/a.txt /home/u/b c.png",
                            "enter framework 5,6 /home/u/kept.txt",
                            "over framework 5,6",
                            "leave framework 0,0",
                        }));
}

// An https proxy fails proxy_endpoint, so window_build fails and the setup hook returns that
// error.
TEST_F(WebViewBuild, AProxyOfAnotherKindFailsTheBuild) {
    start({[](const platform::AppHandle& app) {
        auto b = platform::window_builder_new(app, "proxied", "p");
        b.def.proxy_url = platform::url_parse("https://proxy.test/").value();
        return b;
    }});
    EXPECT_TRUE(sim::window_labels().empty());
    EXPECT_NE(sim::stderr_text().find("unsupported proxy scheme `https`"), std::string::npos) << sim::stderr_text();
}

}  // namespace
