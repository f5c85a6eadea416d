// The permission check: the local-page test, the key check, the split of a
// command text, and every window and caller against the grants.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <set>
#include <string>
#include <vector>

#include "config/context.h"
#include "config/settings.h"
#include "platform/acl.h"
#include "platform/bridge.h"

namespace {

using namespace platform;
using namespace platform::bridge;

// Tests the permission check: is_local_page against the front end and the origins the backend
// serves, split_command, the invoke-key comparison, and every window and caller against the grants
// through handle_bridge_call. The call helper builds a CheckContext from the shared build context
// (its authority and front-end URL), the fixed KEY and the single served IPC_ORIGIN. It then runs
// a request through a dispatcher that either runs every command or none, and records whether and
// how it was answered. parse makes the test fail on text that is no address and returns an empty
// Url so the test can go on.
Url parse(std::string_view text) {
    auto url = url_parse(text);
    EXPECT_TRUE(url) << text;
    return url.value_or(Url{});
}

// The context is a function-local static, built once from empty arguments on first use and shared
// by every test here.
const Context& context() {
    static const Context c = config::run_build_context({});
    return c;
}

// Lets the callers table build page addresses on the same origin as a configured address but with
// a different path.
std::string origin_of(std::string_view url) { return parse(url).origin(); }

// A page counts as local when its origin equals the front end's origin or exactly one of the
// served origins.
TEST(LocalPage, FrontEndOriginAndTheOriginTheBackendServes) {
    const Url production = parse("https://app.example.com/");
    const Url development = parse("http://127.0.0.1:47818/");
    // What each desktop backend serves itself: a private scheme (GTK), or an
    // http origin it intercepts (Windows).
    const std::vector<Url> gtk = {parse("ipc://localhost")};
    // A served list of one http origin, tried against every case next to the private-scheme list.
    const std::vector<Url> windows = {parse("http://ipc.localhost")};
    // The two flags give the expected answer for each served list, since one page can be local
    // under one backend and not the other.
    struct Case {
        std::string page;
        const Url* frontend;
        bool local_gtk, local_windows;
    };
    // An explicit default port (443, 80) matches the implicit one, and host case is ignored.
    // Subdomains, suffixed hosts, a trailing dot, another scheme or another port all fail.
    const std::vector<Case> cases = {
        {"https://app.example.com/notes?x#y", &production, true, true},
        {"https://app.example.com:443/", &production, true, true},
        {"https://app.example.com:8443/", &production, false, false},
        {"http://app.example.com/", &production, false, false},
        {"https://sub.app.example.com/", &production, false, false},
        {"https://app.example.com.evil.org/", &production, false, false},
        {"http://127.0.0.1:47818/capture", &development, true, true},
        {"http://127.0.0.1:47819/", &development, false, false},
        {"http://localhost:47818/", &development, false, false},
        // The served origin exactly: scheme, host and port.
        {"ipc://localhost/", &production, true, false},
        {"ipc://localhost:8080/", &production, false, false},
        {"http://ipc.localhost/", &production, false, true},
        {"http://ipc.localhost:80/", &production, false, true},
        {"http://IPC.LOCALHOST/", &production, false, true},
        {"https://ipc.localhost/", &production, false, false},
        // Loopback names nothing of the program serves, on any port: any
        // local process may answer them.
        {"http://ipc.localhost:8080/", &production, false, false},
        {"http://asset.localhost/index.html", &production, false, false},
        {"https://asset.localhost/", &production, false, false},
        {"http://asset.localhost:47801/", &production, false, false},
        // Look-alikes.
        {"ftp://ipc.localhost/", &production, false, false},
        {"http://evilipc.localhost/", &production, false, false},
        {"http://x.ipc.localhost/", &production, false, false},
        {"http://ipc.localhost.evil.org/", &production, false, false},
        {"http://ipc.localhost./", &production, false, false},
        {"http://localhost/", &production, false, false},
        {"ipc://evil/", &production, false, false},
        {"file:///etc/passwd", &production, false, false},
        {"data:text/html,x", &production, false, false},
        {"about:srcdoc", &production, false, false},
    };
    // Every page is judged twice, once against each served list, with the same front end.
    for (const Case& c : cases) {
        EXPECT_EQ(is_local_page(parse(c.page), *c.frontend, gtk), c.local_gtk) << c.page;
        EXPECT_EQ(is_local_page(parse(c.page), *c.frontend, windows), c.local_windows) << c.page;
    }

    // The program's own settings: the front end is local, development and account origins are not.
    const Url& frontend = context().config.frontend_url;
    // Even with no served origins the configured front end is local, because it matches the front
    // end itself.
    EXPECT_TRUE(is_local_page(parse(config::FRONTEND_ORIGIN), frontend, {}));
    // The development origin is not local even with a served list present.
    EXPECT_FALSE(is_local_page(parse(config::DEV_ORIGIN), frontend, windows));
    EXPECT_FALSE(is_local_page(parse(fmt::format("https://{}/", config::ACCOUNT_HOST)), frontend, windows));
}

// The "plugin:" prefix is case-sensitive. The group runs up to the first '|', the name up to the
// next '|' with anything after dropped, and a text without a prefix is all name.
TEST(SplitCommand, GroupAndName) {
    struct Case {
        std::string text;
        bool plugin;
        std::string group, name;
    };
    const std::vector<Case> cases = {
        {"plugin:window|hide", true, "window", "hide"},
        {"plugin:window|hide|extra", true, "window", "hide"},
        {"plugin:window", true, "window", ""},
        {"plugin:|x", true, "", "x"},
        {"save_note", false, "", "save_note"},
        {"Plugin:window|hide", false, "", "Plugin:window|hide"},
    };
    for (const Case& c : cases) {
        CommandName n = split_command(c.text);
        EXPECT_EQ(n.plugin, c.plugin) << c.text;
        EXPECT_EQ(n.group, c.group) << c.text;
        EXPECT_EQ(n.name, c.name) << c.text;
    }
}

// The key the CheckContext expects; call passes it by default, so only the KeyCheck test sends any
// other key.
constexpr std::string_view KEY = "0123456789abcdefghij";

// `answered` is set by the answer sink and `ran` by the dispatcher, so a test can tell a refusal
// from a command that ran.
struct Outcome {
    bool answered = false;
    BridgeAnswer answer;
    bool ran = false;
};

// A call through the check with a dispatcher that runs every command
// (answering "ran") or none.
Outcome call(std::string command, std::string window, std::string page, std::string key = std::string(KEY),
             bool commands_exist = true) {
    // Parsed once and shared, since it is the same for every call.
    static const std::vector<Url> served = {parse(IPC_ORIGIN)};
    // The window name is passed in both of the context's last two places.
    CheckContext check{context().authority.get(), KEY, context().config.frontend_url, served, window, window};
    BridgeRequest request;
    request.command = std::move(command);
    request.key = std::move(key);
    request.page = parse(page);
    Outcome out;
    // Returning false says no handler took the command; the DispatchAndApplicationCommands test
    // shows this becomes "Command <name> not found".
    auto dispatch = [&](const CommandName&, BridgeRequest&, AnswerSink& sink) {
        if (!commands_exist) return false;
        out.ran = true;
        sink(BridgeAnswer::ok_value("ran"));
        return true;
    };
    // The sink fails the test on a second answer, so each accepted call must be answered exactly
    // once.
    bool accepted = handle_bridge_call(check, std::move(request), [&](BridgeAnswer a) {
        EXPECT_FALSE(out.answered) << "answered twice";
        out.answered = true;
        out.answer = std::move(a);
    }, dispatch);
    // The check's return value must match whether an answer came: a rejected key gives false and
    // no answer.
    EXPECT_EQ(accepted, out.answered);
    return out;
}

TEST(KeyCheck, AWrongKeyRunsNothingAndAnswersNothing) {
    const std::string front(config::FRONTEND_ORIGIN);
    // The keys are empty, one character short, the last character in another case, one character
    // added at the end, and one added at the start, so the comparison must be exact in length and
    // case.
    for (std::string key : {"", "0123456789abcdefghi", "0123456789abcdefghiJ", "0123456789abcdefghij0",
                            "x0123456789abcdefghij"}) {
        Outcome o = call("plugin:event|listen", "main", front, key);
        EXPECT_FALSE(o.answered) << key;
        EXPECT_FALSE(o.ran) << key;
    }
    // Even a command nobody is granted, or the fetch command, is dropped silently.
    EXPECT_FALSE(call("plugin:opener|open_url", "main", front, "nope").answered);
    EXPECT_FALSE(call(std::string(CHANNEL_FETCH_COMMAND), "main", front, "nope").answered);
    // With the right key the same call runs, which shows the drops above come from the key alone.
    EXPECT_TRUE(call("plugin:event|listen", "main", front).ran);
}

// The keys granted to local pages of "main": the nine core groups' default sets.
const std::vector<std::string>& main_granted() {
    // Built once from group and command lists as "plugin:group|command": 8 + 4 + 5 + 1 + 22 + 8 +
    // 12 + 4 + 28 = 92 keys, the count asserted below.
    static const std::vector<std::string> keys = [] {
        const std::vector<std::pair<std::string, std::vector<std::string>>> groups = {
            {"app", {"version", "name", "toolkit_version", "identifier", "bundle_type", "register_listener",
                     "remove_listener", "supports_multiple_windows"}},
            {"event", {"listen", "unlisten", "emit", "emit_to"}},
            {"image", {"new", "from_bytes", "from_path", "rgba", "size"}},
            {"resources", {"close"}},
            {"menu", {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
                      "create_default", "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled",
                      "set_enabled", "set_accelerator", "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp",
                      "is_checked", "set_checked", "set_icon"}},
            {"path", {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
                      "is_absolute"}},
            {"tray", {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
                      "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template",
                      "set_show_menu_on_left_click"}},
            {"webview", {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
            {"window", {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size",
                        "outer_size", "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated",
                        "is_resizable", "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled",
                        "title", "current_monitor", "primary_monitor", "monitor_from_point", "available_monitors",
                        "cursor_position", "theme", "is_always_on_top", "activity_name", "scene_identifier",
                        "internal_toggle_maximize"}},
        };
        std::vector<std::string> out;
        for (const auto& [group, commands] : groups)
            for (const auto& c : commands) out.push_back(fmt::format("plugin:{}|{}", group, c));
        return out;
    }();
    return keys;
}

// Near misses of granted keys: commands outside the defaults, other groups, wrong case in group or
// name, a trailing space, and texts with no name or no group. They show that a grant must match
// the whole key exactly.
const std::vector<std::string> UNGRANTED_SAMPLE = {
    "plugin:window|hide_all", "plugin:window|close",        "plugin:window|start_dragging",
    "plugin:window|toggle_maximize", "plugin:window|set_title", "plugin:app|exit",
    "plugin:app|app_hide",    "plugin:app|set_app_theme",   "plugin:webview|print",
    "plugin:opener|open_url", "plugin:opener|open_path",    "plugin:autostart|enable",
    "plugin:global-shortcut|register", "plugin:updater|install", "plugin:window-state|save_window_state",
    "plugin:Window|title",    "plugin:window|Title",        "plugin:window|title ",
    "plugin:nothing|at_all",  "plugin:window",              "plugin:",
};

TEST(PermissionCheck, EveryWindowAndCallerAgainstTheGrants) {
    // Guards the list itself: a grant added or dropped changes this count before the matrix can
    // mislead.
    ASSERT_EQ(main_granted().size(), 92u);
    // Local, Frontend and Served are the callers the check treats as local; Loopback is a local
    // address that the program does not serve.
    enum class Caller { Local, Frontend, Served, Account, Development, Unrelated, Payment, Loopback };
    const std::string front(config::FRONTEND_ORIGIN);
    const std::vector<std::pair<Caller, std::string>> callers = {
        {Caller::Local, front + "index.html"},
        {Caller::Frontend, origin_of(front) + "/capture?draft=1#end"},
        {Caller::Served, std::string(IPC_ORIGIN) + "/page.html"},
        {Caller::Loopback, "http://asset.localhost:47801/page.html"},
        {Caller::Account, fmt::format("https://{}/login", config::ACCOUNT_HOST)},
        {Caller::Development, origin_of(config::DEV_ORIGIN) + "/capture"},
        {Caller::Unrelated, "https://example.com/"},
        {Caller::Payment, fmt::format("https://checkout.{}/pay", config::PAYMENT_DOMAIN)},
    };
    // Local pages must come from the front end's origin or a served origin; the asset.localhost
    // loopback page does not count.
    auto is_local = [](Caller c) { return c == Caller::Local || c == Caller::Frontend || c == Caller::Served; };
    // The capture window's hide: local pages, and the three remote origins of the front end, account and development.
    auto may_hide = [&](Caller c) { return is_local(c) || c == Caller::Account || c == Caller::Development; };

    // 92 granted keys, the capture window's hide, and 21 ungranted keys make 114 keys; with 3
    // windows and 8 callers that is 2736 calls.
    std::vector<std::string> keys = main_granted();
    keys.push_back("plugin:window|hide");
    keys.insert(keys.end(), UNGRANTED_SAMPLE.begin(), UNGRANTED_SAMPLE.end());
    const std::set<std::string> core(main_granted().begin(), main_granted().end());
    // "another" has no grants, so every call from it must be refused.
    for (std::string window : {"main", "capture", "another"})
        for (const auto& [caller, page] : callers)
            for (const std::string& key : keys) {
                // The expected rule in full: main grants its 92 keys to local pages only, capture
                // grants only hide to local pages and to the account and development origins, and
                // nothing else runs.
                bool allowed = (window == "main" && is_local(caller) && core.contains(key)) ||
                               (window == "capture" && key == "plugin:window|hide" && may_hide(caller));
                Outcome o = call(key, window, page);
                // The key is always right here, so every call is answered, either with "ran" or
                // with a refusal.
                ASSERT_TRUE(o.answered) << key;
                EXPECT_EQ(o.ran, allowed) << window << " " << page << " " << key;
                if (!allowed) {
                    EXPECT_EQ(o.answer.kind, BridgeAnswer::Kind::Failure);
                    // A refusal names the full command text, prefix and group included.
                    EXPECT_EQ(o.answer.failure, Json(fmt::format("Command {} not allowed by ACL", key)))
                        << window << " " << page;
                }
            }
}

// Covers what happens after the grants: a granted command with no handler, commands without the
// plugin prefix, and the fetch command.
TEST(PermissionCheck, DispatchAndApplicationCommands) {
    const std::string front(config::FRONTEND_ORIGIN);
    const std::string dev(config::DEV_ORIGIN);
    struct Case {
        std::string command, window, page;
        bool commands_exist;
        std::string failure;  // empty: ran
    };
    // A missing handler is reported by name alone ("version", not "plugin:app|version"). A command
    // without the plugin prefix reaches the dispatcher from a local page on any window, and from
    // other pages it is refused.
    const std::vector<Case> cases = {
        // A granted command that no group handles names the command alone.
        {"plugin:app|version", "main", front, false, "Command version not found"},
        {"plugin:window|hide", "capture", front, false, "Command hide not found"},
        // Application commands: none exist; local pages are told so, others are refused.
        {"save_note", "main", front, true, ""},
        {"save_note", "main", front, false, "Command save_note not found"},
        {"save_note", "capture", front, false, "Command save_note not found"},
        {"save_note", "main", dev, false, "Command save_note not allowed by ACL"},
        {"save_note", "capture", "https://example.com/", false, "Command save_note not allowed by ACL"},
        // The fetch command is exempt from the grants, from any page.
        {std::string(CHANNEL_FETCH_COMMAND), "another", "https://example.com/", true, ""},
        {std::string(CHANNEL_FETCH_COMMAND), "capture", dev, true, ""},
    };
    for (const Case& c : cases) {
        // Each case sets whether the dispatcher runs commands; the fetch cases need it to, because
        // they expect the command to run.
        Outcome o = call(c.command, c.window, c.page, std::string(KEY), c.commands_exist);
        ASSERT_TRUE(o.answered) << c.command;
        if (c.failure.empty()) {
            EXPECT_TRUE(o.ran) << c.command << " " << c.page;
        } else {
            EXPECT_FALSE(o.ran);
            EXPECT_EQ(o.answer.failure, Json(c.failure)) << c.command << " " << c.page;
        }
    }
}

}  // namespace
