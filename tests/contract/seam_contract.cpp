// The table of seam contracts (seam_contract.h): the same cases and the same
// expectations on every backend.
#include "tests/contract/seam_contract.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <ostream>
#include <vector>

#include "platform/menu.h"
#include "platform/process.h"
#include "platform/tray.h"
#include "platform/url.h"
#include "platform/window_geometry.h"

namespace seam_contract {

namespace {
// Not owned; stays null until run_cases installs its backend, and every case reaches the backend
// through it.
SeamBackend* installed = nullptr;
}

void install_backend(SeamBackend* b) { installed = b; }

// Throws logic_error when no backend is installed, so a case that runs outside run_cases fails
// instead of dereferencing null.
SeamBackend& backend() {
    if (!installed) throw std::logic_error("no seam backend installed");
    return *installed;
}

// Gives the names used in test names and failure messages; "?" covers a value outside the enum.
std::string_view state_name(ObjectState state) {
    switch (state) {
        case ObjectState::Live: return "Live";
        case ObjectState::Hidden: return "Hidden";
        case ObjectState::Closed: return "Closed";
        case ObjectState::WrongKind: return "WrongKind";
    }
    return "?";
}

// Polls the condition on the calling thread. Between polls it makes an empty round trip through
// the main thread and then sleeps 5 ms. It gives up and returns false once 60 seconds have passed.
bool DesktopSeamBackend::wait_until(const std::function<bool()>& condition) {
    using namespace std::chrono_literals;
    // Only a fault makes a state take this long, however busy the machine.
    const auto bound = std::chrono::steady_clock::now() + 60s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > bound) return false;
        platform::run_on_main_thread_wait(app_, [] { return 0; });
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Builds the app from contract_context and exits with 2 if that fails. Otherwise it stores the
// handle and installs this backend before running, so backend() works in every case. The cases
// start only once the Ready event arrives.
void DesktopSeamBackend::run_cases() {
    auto app = platform::app_build(platform::app_builder_new(), contract_context());
    if (!app) {
        platform::stderr_print(app.error().text + "\n");
        platform::process_exit(2);
    }
    app_ = *app;
    install_backend(this);
    platform::app_run(*app, [](platform::AppHandle& a, const platform::RunEvent& e) {
        // Events other than Ready are ignored, so the cases start once, when the app is ready.
        if (e.kind != platform::RunEvent::Kind::Ready) return;
        // The cases run on a detached thread so that this callback returns and the main thread
        // keeps serving UI work. The RUN_ALL_TESTS result becomes the app's exit code.
        std::thread([a] { platform::app_exit(a, RUN_ALL_TESTS()); }).detach();
    });
}

// Sets only a name, an identifier, a frontend URL and a version. The URL and version literals are
// dereferenced without a check, so they must stay parseable.
platform::Context contract_context() {
    platform::Context ctx;
    ctx.config.product_name = "Seam contract";
    ctx.config.identifier = "test.seam-contract";
    ctx.config.frontend_url = *platform::url_parse("https://app.example.test/");
    ctx.package_info.version = *platform::version_parse("1.0.0");
    return ctx;
}

namespace {

using platform::Window;

// An operation's outcome as the table compares it: a rendered value, or the
// error's display text.
using Outcome = std::expected<std::string, std::string>;
// These are successful outcomes, not errors; a table entry compares equal to one only when the
// operation succeeded with that exact rendered text.
const Outcome OK = "ok";
const Outcome TRUE = "true";
const Outcome FALSE = "false";
// Succeeds with a value that differs between desktops (a size, a position).
const Outcome ANY = "<any value>";
Outcome error(std::string_view text) { return std::unexpected(std::string(text)); }

// Each overload keeps an error's text as the unexpected value. On success a Status becomes OK, a
// bool becomes TRUE or FALSE, and a string stays itself.
Outcome of(const platform::Status& s) {
    if (!s) return std::unexpected(s.error().text);
    return OK;
}
Outcome of(const platform::Result<bool>& r) {
    if (!r) return std::unexpected(r.error().text);
    return *r ? TRUE : FALSE;
}
Outcome of(const platform::Result<std::string>& r) {
    if (!r) return std::unexpected(r.error().text);
    return *r;
}
// Discards the value and keeps only success, for results such as sizes whose value differs between
// desktops.
template <class T>
Outcome any_value(const platform::Result<T>& r) {
    if (!r) return std::unexpected(r.error().text);
    return ANY;
}

// ANY stands for every successful outcome.
bool matches(const Outcome& got, const Outcome& expected) {
    // Only success is required when ANY is expected, so an error never matches ANY. Every other
    // expectation needs equal values or equal error texts.
    return expected == ANY ? got.has_value() : got == expected;
}

// For example, OK renders as value "ok", and CLOSED renders as error followed by the quoted
// closed-window text.
std::string render(const Outcome& o) { return o ? "value \"" + *o + "\"" : "error \"" + o.error() + "\""; }

// Builds a test name from letters and digits only. Each run of other characters starts a new word,
// whose first character is upper-cased while the rest keep their case: "set fullscreen off"
// becomes "SetFullscreenOff".
std::string case_name(std::string text) {
    std::string out;
    bool upper = true;
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            out += upper ? char(std::toupper(static_cast<unsigned char>(c))) : c;
            upper = false;
        } else {
            upper = true;
        }
    }
    return out;
}

// ---- windows ------------------------------------------------------------

using WindowCall = std::function<Outcome(const Window&)>;

// Every operation on a closed window answers CLOSED, so a row gives the
// answers for a live and a hidden one.
struct WindowRow {
    // Doubles as the case's display text and the source of its test name.
    std::string operation;
    // Receives the window by reference; the table runs it through on_ui_thread.
    WindowCall call;  // runs on the UI thread
    Outcome live, hidden;
};

// The closed-window error as an Outcome, for comparing by text.
const Outcome CLOSED = error(platform::WINDOW_CLOSED);

// The adaptors wrap the platform functions: status for messages, flag for bool queries.
// then_visible runs a message and, only if it succeeded, asks for visibility, so on a closed
// window it returns the message's own error.
std::vector<WindowRow> window_rows() {
    using namespace platform;
    auto status = [](Status (*op)(const Window&)) { return [op](const Window& w) { return of(op(w)); }; };
    auto flag = [](Result<bool> (*op)(const Window&)) { return [op](const Window& w) { return of(op(w)); }; };
    auto then_visible = [](Status (*op)(const Window&)) {
        return [op](const Window& w) {
            if (auto st = op(w); !st) return of(st);
            return of(window_is_visible(w));
        };
    };
    // Each row states what a live and a hidden window answer; window_cases adds the closed-window
    // answer.
    return {
        // Messages.
        {"show", status(window_show), OK, OK},
        {"hide", status(window_hide), OK, OK},
        {"unminimize", status(window_unminimize), OK, OK},
        {"set focus", status(window_set_focus), OK, OK},
        {"center", status(window_center), OK, OK},
        {"maximize", status(window_maximize), OK, OK},
        {"unmaximize", status(window_unmaximize), OK, OK},
        {"set fullscreen off", [](const Window& w) { return of(window_set_fullscreen(w, false)); }, OK, OK},
        {"set decorations on", [](const Window& w) { return of(window_set_decorations(w, true)); }, OK, OK},
        {"set inner size", [](const Window& w) { return of(window_set_inner_size(w, {400, 300})); }, OK, OK},
        {"set outer position", [](const Window& w) { return of(window_set_outer_position(w, {20, 20})); }, OK, OK},
        {"eval script", [](const Window& w) { return of(window_eval_script(w, "1")); }, OK, OK},
        {"navigate", [](const Window& w) { return of(window_navigate(w, *url_parse(CONTRACT_PAGE))); }, OK, OK},
        // Queries.
        {"is visible", flag(window_is_visible), TRUE, FALSE},
        {"is minimized", flag(window_is_minimized), FALSE, FALSE},
        {"is maximized", flag(window_is_maximized), FALSE, FALSE},
        {"is fullscreen", flag(window_is_fullscreen), FALSE, FALSE},
        {"is decorated", flag(window_is_decorated), TRUE, TRUE},
        // Whether a shown window has the focus is the window manager's say.
        {"is focused", flag(window_is_focused), ANY, FALSE},
        {"inner size", [](const Window& w) { return any_value(window_inner_size(w)); }, ANY, ANY},
        {"outer position", [](const Window& w) { return any_value(window_outer_position(w)); }, ANY, ANY},
        {"facts", [](const Window& w) { return any_value(window_facts(w)); }, ANY, ANY},
        // What a message leaves behind.
        {"show then is visible", then_visible(window_show), TRUE, TRUE},
        {"hide then is visible", then_visible(window_hide), FALSE, FALSE},
        // The focus never shows a hidden window.
        {"set focus then is visible", then_visible(window_set_focus), TRUE, FALSE},
        {"unminimize then is visible", then_visible(window_unminimize), TRUE, FALSE},
    };
}

// One row paired with one window state and the answer expected in that state.
struct WindowCase {
    std::string operation;
    ObjectState state;
    WindowCall call;
    Outcome expected;
};

// Expands each row into three cases, for a live, a hidden and a closed window, in that order. The
// closed case always expects CLOSED, so the 26 rows give 78 cases.
std::vector<WindowCase> window_cases() {
    std::vector<WindowCase> out;
    for (auto& row : window_rows()) {
        out.push_back({row.operation, ObjectState::Live, row.call, row.live});
        out.push_back({row.operation, ObjectState::Hidden, row.call, row.hidden});
        out.push_back({row.operation, ObjectState::Closed, row.call, CLOSED});
    }
    return out;
}

// Atomic counter that gives each window a label of its own (contract-1, contract-2, …), so a new
// window never reuses a label still in the registry.
std::atomic<int> window_serial{0};

// A window of the table in the state asked for; the test owns closing it.
Window make_window(ObjectState state, platform::NewWindowHandler on_new_window = {}) {
    // Only a Hidden window is built invisible; Live and Closed windows are shown without focus. A
    // Closed window is then closed through the close button.
    auto app = backend().app();
    const std::string label = "contract-" + std::to_string(++window_serial);
    auto b = platform::window_builder_new(app, label, "");
    b.def.url = platform::WindowPage{platform::WindowPage::Kind::External, "", *platform::url_parse(CONTRACT_PAGE)};
    b.def.title = label;
    b.def.visible = state != ObjectState::Hidden;
    b.def.focus = false;
    if (on_new_window) platform::window_builder_on_new_window(b, std::move(on_new_window));
    auto window = platform::window_build(std::move(b));
    // The thrown exception fails the case before it calls anything, so the table never compares
    // answers from a window that does not exist.
    if (!window) throw std::runtime_error("the window of the case was not built: " + window.error().text);
    if (state == ObjectState::Closed && !backend().close_as_user(*window))
        throw std::runtime_error("the window of the case did not close");
    return *window;
}

// Closes what a case left open, so the next case starts on a plain desktop.
void dispose(const Window& w) {
    // Only a window still in the registry is closed, so windows of Closed cases, or those a case
    // already closed, are left alone.
    if (platform::window_get_by_label(backend().app(), w.label())) {
        EXPECT_TRUE(backend().close_as_user(w));
    }
}

Outcome on_ui_thread(const std::function<Outcome()>& f) {
    // Blocks until f has run on the main thread, which is why capturing f by reference is enough.
    return platform::run_on_main_thread_wait(backend().app(), [&f] { return f(); });
}

// Skips a case that makes a window where the backend has no web engine.
#define SKIP_WITHOUT_WEB_ENGINE()                                                        \
    if (auto why = backend().web_engine_missing(); !why.empty()) GTEST_SKIP() << backend().name() << ": " << why

// gtest prints the parameter with this instead of raw bytes.
void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.operation << " on a " << state_name(c.state) << " window"; }

class WindowContract : public ::testing::TestWithParam<WindowCase> {};

// Each case gets a fresh window in its state and makes one call on the UI thread. The outcome is
// compared under matches, and the window is closed so the next case starts with none left over.
TEST_P(WindowContract, GivesTheSameAnswerOnEveryBackend) {
    SKIP_WITHOUT_WEB_ENGINE();
    const auto& c = GetParam();
    Window w = make_window(c.state);
    Outcome got = on_ui_thread([&] { return c.call(w); });
    EXPECT_TRUE(matches(got, c.expected)) << backend().name() << ": " << c.operation << " on a " << state_name(c.state)
                               << " window gave " << render(got) << ", expected " << render(c.expected);
    dispose(w);
}

// Names join the operation and the state, such as SetFullscreenOff_Hidden; each name must be
// unique within the suite.
INSTANTIATE_TEST_SUITE_P(Seam, WindowContract, ::testing::ValuesIn(window_cases()),
                         [](const auto& info) {
                             return case_name(info.param.operation) + "_" + std::string(state_name(info.param.state));
                         });

// A closed window leaves the registry; its label can be built again, and the
// old handle stays closed.
TEST(WindowLiveness, AClosedWindowLeavesTheRegistryAndStaysClosed) {
    // The old handle is called from the test thread here, not through on_ui_thread, and must still
    // answer CLOSED. The rebuilt window reuses the old label, yet the two handles answer
    // independently: FALSE for the new hidden window and CLOSED for the old one.
    SKIP_WITHOUT_WEB_ENGINE();
    Window old = make_window(ObjectState::Closed);
    auto app = backend().app();
    EXPECT_FALSE(platform::window_get_by_label(app, old.label()));
    for (const auto& w : platform::window_list(app)) EXPECT_NE(w.label(), old.label());
    // Messages from another thread than the UI thread are queued; the closed
    // window still answers with its error.
    EXPECT_EQ(of(platform::window_show(old)), CLOSED);
    EXPECT_EQ(of(platform::window_is_visible(old)), CLOSED);
    auto again = platform::window_builder_new(app, old.label(), "");
    again.def.url = platform::WindowPage{platform::WindowPage::Kind::External, "", *platform::url_parse(CONTRACT_PAGE)};
    again.def.visible = false;
    auto rebuilt = platform::window_build(std::move(again));
    ASSERT_TRUE(rebuilt) << rebuilt.error().text;
    EXPECT_EQ(on_ui_thread([&] { return of(platform::window_is_visible(*rebuilt)); }), FALSE);
    EXPECT_EQ(on_ui_thread([&] { return of(platform::window_is_visible(old)); }), CLOSED);
    dispose(*rebuilt);
}

// ---- new-window requests -----------------------------------------------

struct NewWindowCase {
    // Also the test name's suffix.
    std::string name;
    std::optional<platform::NewWindowResponse> answer;  // none: no handler
    // Compared with the address the backend reports for the asking window.
    std::string page_after;                             // what the window shows afterwards
};

void PrintTo(const NewWindowCase& c, std::ostream* os) { *os << c.name; }

class NewWindowContract : public ::testing::TestWithParam<NewWindowCase> {};

// No backend opens a window of the engine's own: Deny opens nothing, Allow
// loads the target in the asking window's own web view.
TEST_P(NewWindowContract, TheAnswerDecidesAndNoWindowOpens) {
    // The recorded targets sit behind a shared pointer, so they outlive this scope as long as the
    // window keeps a copy of the handler. They are written on whatever thread calls the handler
    // and read under the mutex.
    SKIP_WITHOUT_WEB_ENGINE();
    const auto& c = GetParam();
    struct Seen {
        std::mutex mutex;
        std::vector<std::string> targets;
    };
    auto seen = std::make_shared<Seen>();
    platform::NewWindowHandler handler;
    if (c.answer)
        handler = [seen, answer = *c.answer](const platform::Url& target, platform::NewWindowFeatures) {
            std::lock_guard lock(seen->mutex);
            seen->targets.push_back(target.href());
            return answer;
        };
    Window w = make_window(ObjectState::Live, handler);
    auto& b = backend();
    // The contract page must be showing before the window count is taken, so a later change of
    // page or count can come only from the request.
    ASSERT_TRUE(b.wait_until([&] { return b.page_address(w) == CONTRACT_PAGE; })) << b.page_address(w);
    const std::size_t windows = b.toplevel_count();
    b.page_requests_new_window(w, std::string(NEW_WINDOW_TARGET));
    // With a handler, exactly one request must arrive, with the target unchanged; one missing or
    // seen twice fails the case.
    if (c.answer) {
        ASSERT_TRUE(b.wait_until([&] {
            std::lock_guard lock(seen->mutex);
            return !seen->targets.empty();
        })) << b.name() << ": the handler never saw the request";
        std::lock_guard lock(seen->mutex);
        EXPECT_EQ(seen->targets, std::vector<std::string>{std::string(NEW_WINDOW_TARGET)});
    }
    // Only a changed page is waited for. An unchanged page is checked once, without waiting, after
    // the request has returned.
    if (c.page_after != CONTRACT_PAGE) {
        EXPECT_TRUE(b.wait_until([&] { return b.page_address(w) == c.page_after; }))
            << b.name() << ": the page shows " << b.page_address(w);
    } else {
        EXPECT_EQ(b.page_address(w), CONTRACT_PAGE) << b.name();
    }
    // The number of toplevel windows must match the count taken before the request, whatever the
    // answer.
    EXPECT_EQ(b.toplevel_count(), windows) << b.name() << ": a window opened";
    dispose(w);
}

// NoHandler leaves the optional empty, so make_window installs no handler at all.
INSTANTIATE_TEST_SUITE_P(Seam, NewWindowContract,
                         ::testing::Values(NewWindowCase{"NoHandler", std::nullopt, std::string(CONTRACT_PAGE)},
                                           NewWindowCase{"Deny", platform::NewWindowResponse::Deny,
                                                         std::string(CONTRACT_PAGE)},
                                           NewWindowCase{"Allow", platform::NewWindowResponse::Allow,
                                                         std::string(NEW_WINDOW_TARGET)}),
                         [](const auto& info) { return info.param.name; });

// ---- menu items ------------------------------------------------------------

enum class ItemKind { Item, Check, Separator };

// One menu-item operation on one kind of item, with its expected outcome.
struct ItemCase {
    std::string operation;
    ItemKind kind;
    ObjectState state;
    // Called directly on the test thread; the test does not route it through the UI thread.
    std::function<Outcome(const platform::MenuItem&)> call;  // any thread
    Outcome expected;
};

std::string_view kind_name(ItemKind k) {
    switch (k) {
        case ItemKind::Item: return "Item";
        case ItemKind::Check: return "Check";
        case ItemKind::Separator: return "Separator";
    }
    return "?";
}

// On the wrong kind of item, a getter answers a plain value: text gives an empty string and is
// checked gives FALSE. Setters return NO_TEXT or NO_MARK. The then-getter rows ignore the setter's
// result, so they show what the getter reports afterwards.
std::vector<ItemCase> item_cases() {
    using namespace platform;
    using K = ItemKind;
    using S = ObjectState;
    const Outcome NO_TEXT = error(MENU_ITEM_HAS_NO_TEXT), NO_MARK = error(MENU_ITEM_HAS_NO_CHECK_MARK);
    auto set_text = [](const MenuItem& i) { return of(menu_item_set_text(i, "Renamed")); };
    auto set_text_then_text = [](const MenuItem& i) {
        (void)menu_item_set_text(i, "Renamed");
        return of(menu_item_text(i));
    };
    auto set_checked = [](const MenuItem& i) { return of(check_menu_item_set_state(i, true)); };
    auto set_checked_then_checked = [](const MenuItem& i) {
        (void)check_menu_item_set_state(i, true);
        return of(check_menu_item_is_checked(i));
    };
    auto set_enabled_then_enabled = [](const MenuItem& i) {
        if (auto st = menu_item_set_enabled(i, false); !st) return of(st);
        return of(menu_item_is_enabled(i));
    };
    auto text = [](const MenuItem& i) { return of(menu_item_text(i)); };
    auto checked = [](const MenuItem& i) { return of(check_menu_item_is_checked(i)); };
    // Enabling applies to every kind, separators included, so those rows are Live for all three
    // kinds.
    auto enabled = [](const MenuItem& i) { return of(menu_item_is_enabled(i)); };
    return {
        {"text", K::Item, S::Live, text, "Item"},
        {"text", K::Check, S::Live, text, "Item"},
        {"text", K::Separator, S::WrongKind, text, ""},
        {"set text", K::Item, S::Live, set_text, OK},
        {"set text", K::Check, S::Live, set_text, OK},
        {"set text", K::Separator, S::WrongKind, set_text, NO_TEXT},
        {"set text then text", K::Item, S::Live, set_text_then_text, "Renamed"},
        {"set text then text", K::Check, S::Live, set_text_then_text, "Renamed"},
        {"set text then text", K::Separator, S::WrongKind, set_text_then_text, ""},
        {"is checked", K::Check, S::Live, checked, FALSE},
        {"is checked", K::Item, S::WrongKind, checked, FALSE},
        {"is checked", K::Separator, S::WrongKind, checked, FALSE},
        {"set checked", K::Check, S::Live, set_checked, OK},
        {"set checked", K::Item, S::WrongKind, set_checked, NO_MARK},
        {"set checked", K::Separator, S::WrongKind, set_checked, NO_MARK},
        {"set checked then is checked", K::Check, S::Live, set_checked_then_checked, TRUE},
        {"set checked then is checked", K::Item, S::WrongKind, set_checked_then_checked, FALSE},
        {"is enabled", K::Item, S::Live, enabled, TRUE},
        {"is enabled", K::Separator, S::Live, enabled, TRUE},
        {"set enabled then is enabled", K::Item, S::Live, set_enabled_then_enabled, FALSE},
        {"set enabled then is enabled", K::Check, S::Live, set_enabled_then_enabled, FALSE},
        {"set enabled then is enabled", K::Separator, S::Live, set_enabled_then_enabled, FALSE},
    };
}

// Gives each item its own id, so an item from one case never collides with another's.
std::atomic<int> item_serial{0};

// Items and checks start with the text "Item" and are enabled; a check starts unchecked, and a
// separator takes no id or text. The fail branch covers a value outside the enum.
platform::Result<platform::MenuItem> make_item(ItemKind kind) {
    auto app = backend().app();
    const std::string id = "item-" + std::to_string(++item_serial);
    switch (kind) {
        case ItemKind::Item: return platform::menu_item_new(app, id, "Item", true, std::nullopt);
        case ItemKind::Check: return platform::check_menu_item_new(app, id, "Item", true, false, std::nullopt);
        case ItemKind::Separator: return platform::menu_separator_new(app);
    }
    return platform::fail("unknown kind");
}

void PrintTo(const ItemCase& c, std::ostream* os) {
    *os << c.operation << " on a " << state_name(c.state) << " " << kind_name(c.kind);
}

class MenuItemContract : public ::testing::TestWithParam<ItemCase> {};

// Compares with plain equality, because no row here expects ANY. No web-engine skip is needed,
// since no window is built.
TEST_P(MenuItemContract, GivesTheSameAnswerOnEveryBackend) {
    const auto& c = GetParam();
    auto item = make_item(c.kind);
    ASSERT_TRUE(item) << item.error().text;
    Outcome got = c.call(*item);
    EXPECT_EQ(got, c.expected) << backend().name() << ": " << c.operation << " on a " << state_name(c.state) << " "
                               << kind_name(c.kind) << " gave " << render(got) << ", expected "
                               << render(c.expected);
}

// Names join operation, kind and state, such as SetText_Separator_WrongKind.
INSTANTIATE_TEST_SUITE_P(Seam, MenuItemContract, ::testing::ValuesIn(item_cases()), [](const auto& info) {
    return case_name(info.param.operation) + "_" + std::string(kind_name(info.param.kind)) + "_" +
           std::string(state_name(info.param.state));
});

// ---- tray --------------------------------------------------------------------

std::atomic<int> tray_serial{0};

// Each tray gets its own id. An error from building the menu is returned as is, before a tray is
// built, so that error's text reaches the caller.
platform::Result<platform::TrayIcon> make_tray(std::vector<platform::MenuItem> items) {
    auto app = backend().app();
    auto b = platform::tray_builder_new("contract-tray-" + std::to_string(++tray_serial));
    platform::tray_set_tooltip(b, "Seam contract");
    auto menu = platform::menu_with_items(app, std::move(items));
    if (!menu) return std::unexpected(menu.error());
    platform::tray_set_menu(b, *menu);
    return platform::tray_build(std::move(b), app);
}

// A tray's menu takes fresh items (a separator among them); an item already
// shown by another menu is the wrong kind of item for a new one.
TEST(TrayContract, AMenuTakesOnlyItemsOfNoOtherMenu) {
    // The check item is already in the first tray's menu, so the second menu must refuse it. The
    // error text is MENU_ITEM_IN_OTHER_MENU filled in with that item's id; fmt::runtime is needed
    // because the format text is not a compile-time literal.
    auto item = make_item(ItemKind::Item), separator = make_item(ItemKind::Separator),
         check = make_item(ItemKind::Check);
    ASSERT_TRUE(item && separator && check);
    auto first = make_tray({*item, *separator, *check});
    ASSERT_TRUE(first) << backend().name() << ": " << first.error().text;
    auto second = make_tray({*check});
    ASSERT_FALSE(second) << backend().name() << ": an item joined a second menu";
    EXPECT_EQ(second.error().text, fmt::format(fmt::runtime(platform::MENU_ITEM_IN_OTHER_MENU), check->id()));
    // The items of the first tray keep working.
    EXPECT_EQ(of(platform::check_menu_item_set_state(*check, true)), OK);
    EXPECT_EQ(of(platform::check_menu_item_is_checked(*check)), TRUE);
    EXPECT_EQ(of(platform::menu_item_set_text(*item, "Open")), OK);
    EXPECT_EQ(of(platform::menu_item_text(*item)), "Open");
    // An empty menu is no menu.
    EXPECT_TRUE(make_tray({})) << backend().name();
}

}  // namespace
}  // namespace seam_contract
