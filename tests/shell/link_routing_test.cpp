// Navigations and new-window requests of both shell windows, on the whole
// program: what stays in the web view, what the main window shows, what the
// system's handlers are given.
#include <string>
#include <vector>

#include <fmt/format.h>

#include "config/settings.h"
#include "platform/sim/opener_sim.h"
#include "tests/shell/program.h"

namespace quillo::testing {
namespace {

// The two shell windows in the order sim::window_labels() is expected to return them; each test
// ends by comparing against this list, so any window opened, closed or reordered along the way
// fails that check.
const std::vector<std::string> SHELL_WINDOWS = {"main", "capture"};

// The link policy's own diagnostic lines (the update task writes its own).
std::vector<std::string> links_lines() {
    std::vector<std::string> lines;
    // Only lines that begin with "[links]" are kept, so lines written by the update task cannot
    // make the emptiness check of the first test fail.
    for (auto& line : sim::stderr_lines())
        if (line.starts_with("[links]")) lines.push_back(line);
    return lines;
}

// Nothing is inserted between origin and path, so the paths used here carry no leading slash and
// any separator has to come from FRONTEND_ORIGIN itself.
std::string app_page(std::string_view path) { return fmt::format("{}{}", config::FRONTEND_ORIGIN, path); }

// One routing case: the target, whether the navigation is let through, and the exact URLs the
// opener sim recorded, in order; a staying target expects an empty list.
struct Route {
    std::string target;
    bool stays;
    std::vector<std::string> opened;  // what the system's handlers were given
};

class LinkRouting : public Program {};

TEST_F(LinkRouting, NavigationsStayOrLeaveTheSameWayInBothWindows) {
    start();
    const std::vector<Route> routes = {
        {app_page("notes/12?view=full#top"), true, {}},
        {fmt::format("https://{}/login", config::ACCOUNT_HOST), true, {}},
        {fmt::format("https://checkout.{}/c/pay/cs_test", config::PAYMENT_DOMAIN), true, {}},
        {"about:blank", true, {}},
        {"data:text/html,<p>draft</p>", true, {}},
        {"https://example.org/article", false, {"https://example.org/article"}},
        {"HTTPS://Example.ORG/a b", false, {"https://example.org/a%20b"}},
        {"mailto:someone@example.org?subject=Notes", false, {"mailto:someone@example.org?subject=Notes"}},
        {"tel:+15551234567", false, {"tel:+15551234567"}},
        // Not a URL: the navigation proceeds without being judged.
        {"http://exa mple.org/", true, {}},
    };
    // Every route runs in both windows, so the same table proves the policy is the same for each.
    for (const auto& label : SHELL_WINDOWS) {
        for (const auto& r : routes) {
            SCOPED_TRACE(label + " -> " + r.target);
            // Cleared before each route, so the opened list compared below holds only what this
            // one navigation handed to the system.
            platform::sim::opener_reset();
            const auto before = sim::window(label);
            ASSERT_TRUE(before);
            // The result must be present; its value is whether the navigation proceeds, compared
            // with the route's stays flag.
            const auto proceeded = sim::navigate(label, r.target);
            ASSERT_TRUE(proceeded);
            EXPECT_EQ(*proceeded, r.stays);
            // A navigation that leaves must leave the web view on the page it had before it was
            // asked.
            if (!r.stays) {
                EXPECT_EQ(sim::window(label)->url, before->url);
            }
            EXPECT_EQ(platform::sim::opener_opened_urls(), r.opened);
        }
    }
    EXPECT_EQ(sim::window_labels(), SHELL_WINDOWS);
    // Routing itself writes no "[links]" line; on failure the whole stderr text is printed to show
    // what was written.
    EXPECT_TRUE(links_lines().empty()) << sim::stderr_text();
}

TEST_F(LinkRouting, AFailedExternalOpenIsOneLineAndThePageStays) {
    start();
    const auto before = sim::window("main")->url;
    // The opener now fails with this reason, which the expected diagnostic line below repeats
    // after the URL.
    platform::sim::opener_fail_with("no application handles https");
    // Even with the open failing, the navigation is still cancelled rather than let through into
    // the web view.
    EXPECT_EQ(sim::navigate("main", "https://example.org/x"), false);
    EXPECT_EQ(sim::window("main")->url, before);
    EXPECT_EQ(links_lines(),
              std::vector<std::string>{"[links] could not open https://example.org/x: no application handles https"});
}

// Where the main window is when a page asks for a new window.
enum class MainState { Visible, HiddenInTray, Minimized };

// One new-window case: the label of the window whose page asks, and the state the main window is
// put in first.
struct NewWindowCase {
    std::string from;
    MainState main;
};

// STATES is indexed by the enum's value, so its order must follow the declaration of MainState;
// e.g. {"capture", Minimized} gives "capture_mainMinimized".
std::string case_name(const ::testing::TestParamInfo<NewWindowCase>& info) {
    constexpr const char* STATES[] = {"Visible", "HiddenInTray", "Minimized"};
    return info.param.from + "_main" + STATES[int(info.param.main)];
}

class AppPageInNewWindow : public LinkRouting, public ::testing::WithParamInterface<NewWindowCase> {};

TEST_P(AppPageInNewWindow, ShowsFocusesAndNavigatesTheMainWindow) {
    start();
    const auto& [from, state] = GetParam();
    // A close request is refused (false) and leaves the main window hidden, which is how it is put
    // in the tray here.
    if (state == MainState::HiddenInTray) {
        EXPECT_FALSE(sim::request_close("main"));
    }
    if (state == MainState::Minimized) {
        ASSERT_TRUE(sim::minimize_window("main"));
    }
    // Waiting first lets the hide or minimize finish, so calls_before already counts their calls
    // and only those the request causes are compared.
    ASSERT_TRUE(sim::wait_idle());
    const auto capture_page = sim::window("capture")->url;
    const std::size_t calls_before = sim::window("main")->calls.size();

    const std::string target = app_page("notes/7?from=popup#body");
    // The answer is Deny, so no new window opens; the main window's work follows, hence the second
    // wait before reading its state.
    EXPECT_EQ(sim::request_new_window(from, target, {.width = 400, .height = 300}), platform::NewWindowResponse::Deny);
    ASSERT_TRUE(sim::wait_idle());

    const auto main = sim::window("main");
    ASSERT_TRUE(main);
    EXPECT_EQ(main->url, target);
    EXPECT_TRUE(main->visible);
    EXPECT_FALSE(main->minimized);
    EXPECT_TRUE(main->focused);
    // Both the window's own flag and the desktop's focused window are checked; the four calls
    // below are expected in every case, even unminimize and show on a window already visible.
    EXPECT_EQ(sim::focused_window(), "main");
    // Brought to the front first, then sent to the page.
    EXPECT_EQ(std::vector<std::string>(main->calls.begin() + static_cast<long>(calls_before), main->calls.end()),
              (std::vector<std::string>{"unminimize", "show", "focus", "navigate"}));
    // When the capture window's page asked, that page is left where it was.
    if (from == "capture") {
        EXPECT_EQ(sim::window("capture")->url, capture_page);
    }
    EXPECT_EQ(sim::window_labels(), SHELL_WINDOWS);
    // An application page never goes to the system's handlers.
    EXPECT_TRUE(platform::sim::opener_opened_urls().empty());
}

// Five cases, named through case_name, e.g.
// FromEitherWindow/AppPageInNewWindow.ShowsFocusesAndNavigatesTheMainWindow/capture_mainHiddenInTray.
INSTANTIATE_TEST_SUITE_P(FromEitherWindow, AppPageInNewWindow,
                         ::testing::Values(NewWindowCase{"main", MainState::Visible},
                                           NewWindowCase{"capture", MainState::Visible},
                                           NewWindowCase{"main", MainState::Minimized},
                                           NewWindowCase{"capture", MainState::HiddenInTray},
                                           NewWindowCase{"capture", MainState::Minimized}),
                         case_name);

TEST_F(LinkRouting, OtherNewWindowsGoToTheSystemAndOpenNoWindow) {
    start();
    const std::string payment = fmt::format("https://checkout.{}/c/pay/cs_test", config::PAYMENT_DOMAIN);
    // Every request is denied; about:blank and ftp reach no handler at all, whereas a navigation
    // to about:blank stays.
    const std::vector<Route> routes = {
        // Unlike a navigation to it, a payment page asked for in a new window leaves.
        {payment, false, {payment}},
        {"https://example.org/help", false, {"https://example.org/help"}},
        {"mailto:someone@example.org", false, {"mailto:someone@example.org"}},
        {"tel:+15551234567", false, {"tel:+15551234567"}},
        {"about:blank", false, {}},
        {"ftp://files.example.org/notes.txt", false, {}},
    };
    // Taken once, since none of these requests may navigate the main window.
    const auto main_page = sim::window("main")->url;
    for (const auto& label : SHELL_WINDOWS) {
        for (const auto& r : routes) {
            SCOPED_TRACE(label + " -> " + r.target);
            platform::sim::opener_reset();
            EXPECT_EQ(sim::request_new_window(label, r.target), platform::NewWindowResponse::Deny);
            // The opener record and windows are read only once the program is idle, so nothing
            // started by the request is still pending.
            ASSERT_TRUE(sim::wait_idle());
            EXPECT_EQ(platform::sim::opener_opened_urls(), r.opened);
            EXPECT_EQ(sim::window("main")->url, main_page);
            EXPECT_EQ(sim::window_labels(), SHELL_WINDOWS);
        }
    }
}

}  // namespace
}  // namespace quillo::testing
