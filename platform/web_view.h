// The environment every window's web view is built in: the runtime test made
// once when the event loop starts, the user data folder that holds the
// profile (cookies, storage, cache), the browser arguments, the interface
// language, the settings given to each new web view, the file-drop rule and
// the dialog shown when no runtime is installed.
//
// The rules are written once here (platform/core/web_view*.cpp) and run
// inside window_build, on the UI thread, in this order: runtime test, user
// data folder, browser arguments, environment (one per user data folder,
// made by the first web view and reused by later ones), settings in the order
// of web_view_settings, file-drop rule. The backends supply the seams in
// platform::native at the end of this header.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app.h"
#include "platform/context.h"
#include "platform/error.h"

namespace platform {

// ---- browser arguments -----------------------------------------------------

inline constexpr std::string_view DISABLED_FEATURES_ARGUMENT =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";
// Appended while the web view's autoplay attribute is on (the framework's
// default, which no builder call changes).
inline constexpr std::string_view AUTOPLAY_ARGUMENT = " --autoplay-policy=no-user-gesture-required";
inline constexpr std::string_view HTTP_PROXY_ARGUMENT = " --proxy-server=http://";
inline constexpr std::string_view SOCKS5_PROXY_ARGUMENT = " --proxy-server=socks5://";
inline constexpr std::string_view PROXY_ENDPOINT = "{}:{}";
inline constexpr std::string_view PROXY_SCHEME_UNSUPPORTED = "unsupported proxy scheme `{}`: use http or socks5";
inline constexpr std::string_view PROXY_PORT_MISSING = "the proxy URL `{}` names no port";

// A proxy every request of the environment goes through.
struct ProxyEndpoint {
    enum class Kind { Http, Socks5 } kind = Kind::Http;
    std::string host;
    std::string port;
    bool operator==(const ProxyEndpoint&) const = default;
};

// The proxy a window's proxy URL names: none without one; an http URL
// without a port uses port 80; any scheme but http and socks5, or a socks5
// URL without a port, is an error.
Result<std::optional<ProxyEndpoint>> proxy_endpoint(const std::optional<Url>& proxy_url);

// The browser arguments: the window's additional arguments unchanged when it
// has any; otherwise DISABLED_FEATURES_ARGUMENT, AUTOPLAY_ARGUMENT while
// autoplay is on, and the proxy's argument with "host:port".
std::string browser_arguments(const std::optional<std::string>& additional, bool autoplay,
                              const std::optional<ProxyEndpoint>& proxy);

// ---- interface language ------------------------------------------------------

// The locale name's buffer, in UTF-16 code units with the terminating NUL: a
// name of LOCALE_NAME_CAPACITY units or more does not fit.
inline constexpr std::size_t LOCALE_NAME_CAPACITY = 32;

// The language handed to the engine for the user's locale name: none when
// there is no name, it is empty or it does not fit LOCALE_NAME_CAPACITY, and
// the engine then chooses its own.
std::optional<std::string> interface_language(const std::optional<std::string>& locale_name);

// The user's message locale on POSIX systems, looked up as the C library
// does: the first entry of LANGUAGE (unless the locale is "C" or "POSIX"),
// then LC_ALL, LC_MESSAGES and LANG, the first set and non-empty one. The
// name is given as a language tag: "de_AT.UTF-8@euro" becomes "de-AT"; "C"
// and "POSIX" give none. lookup reads one environment variable.
std::optional<std::string> posix_locale_name(
    const std::function<std::optional<std::string>(std::string_view name)>& lookup);

// ---- settings ------------------------------------------------------------------

// The settings given to each new web view, in the order they are applied.
enum class WebViewSettingId {
    StatusBar,               // a hovered link's address in a corner
    DefaultContextMenus,     // the engine's own context menus
    ZoomControl,             // zoom hot keys (Ctrl with plus, minus, zero, the wheel)
    DevTools,                // the developer tools and their shortcuts
    Script,                  // page scripts
    BrowserAcceleratorKeys,  // the engine's own accelerator keys
    GeneralAutofill,         // form autofill
    PinchZoom,               // touchpad and touch-screen pinch zoom
    SwipeNavigation,         // back and forward swipe gestures
    NonClientRegionSupport,  // page regions that act as the window's title bar
    PreferredColorScheme,    // the page's preferred colour scheme
};

struct WebViewSetting {
    WebViewSettingId id;
    // The value to set; none leaves the engine's own value untouched.
    std::optional<bool> enabled;
    std::optional<std::string> theme;  // PreferredColorScheme: "light" | "dark"
    // Carried by a newer settings interface of the engine: an engine that
    // lacks it skips the setting without error.
    bool newer_interface = false;
    bool operator==(const WebViewSetting&) const = default;
};

// The settings of a window's web view, in the order they are applied.
std::vector<WebViewSetting> web_view_settings(const WindowDefinition& def);

// Applies the settings in their order with the backend's apply; the first
// error is returned and the later settings are not applied. Settings without
// a value are not handed to apply.
Status apply_web_view_settings(const std::vector<WebViewSetting>& settings,
                               const std::function<Status(const WebViewSetting&)>& apply);

// ---- environment and web view options ------------------------------------------

// What a web view's environment is made with; one per user data folder.
struct WebViewEnvironment {
    // none: the engine's default user data folder.
    std::optional<std::string> user_data_folder;
    std::string browser_arguments;
    std::optional<std::string> language;
    // An engine without an argument text applies autoplay and the proxy itself.
    bool autoplay = true;
    std::optional<ProxyEndpoint> proxy;
    bool operator==(const WebViewEnvironment&) const = default;
};

// Everything a backend needs beyond the window definition to make the web view.
struct WebViewOptions {
    WebViewEnvironment environment;
    bool autoplay = true;
    std::vector<WebViewSetting> settings;
    // The file-drop rule: true (the window's drag and drop on) keeps dropped
    // files from the page and reports them as the window's drag events;
    // false leaves drops to the page (ordinary HTML drag and drop).
    bool drop_events = true;
};

// The folder of the web view profile: the per-user local data folder joined
// with the application identifier.
Result<std::string> web_view_profile_folder(const AppHandle& app);

// The runtime test's answer, recorded once when the event loop started.
bool runtime_available(const AppHandle& app);

// The window build's error when no runtime is installed.
inline constexpr std::string_view RUNTIME_MISSING = "Could not find the webview runtime, make sure it is installed";
inline constexpr std::string_view RUNTIME_ERROR = "runtime error: {}";

// ---- task dialogs -----------------------------------------------------------------

struct TaskDialog {
    enum class Icon { Plain, Error } icon = Icon::Plain;
    enum class Buttons { Ok } buttons = Buttons::Ok;
    std::string title;
    // Lines end with "\n"; a link is written <a href="target">text</a>.
    std::string content;
    bool hyperlinks = false;
    // Esc and the close box dismiss the dialog like its button.
    bool allow_cancellation = false;
    bool operator==(const TaskDialog&) const = default;
};

inline constexpr std::string_view DIALOG_ERROR_TITLE = "Error";
inline constexpr std::string_view RUNTIME_MISSING_DIALOG_CONTENT =
    "Could not find the WebView2 Runtime.\n"
    "\n"
    "Make sure it is installed or download it from <a href=\"{0}\">{0}</a>\n"
    "\n"
    "You may have it installed on another user account, but it is not available for this one.\n";

// The dialog shown, without an owner, when no runtime is installed.
TaskDialog runtime_missing_dialog(std::string_view download_page);

// A dialog's content as runs of text, each a link or not.
struct DialogRun {
    std::string text;
    std::optional<std::string> href;
    bool operator==(const DialogRun&) const = default;
};
std::vector<DialogRun> task_dialog_runs(std::string_view content);

// A click on a dialog's link: its target opens with the system's handler;
// the dialog stays open. A target that is not a URL opens nothing.
void task_dialog_link_clicked(const std::string& href);

// ---- seams, one definition per backend --------------------------------------------
namespace native {

// Whether the web view engine can run on this machine. Called once, on the
// loop thread, when the event loop starts.
bool web_view_runtime_available();
// The name of the user's interface locale as the system gives it, or none.
std::optional<std::string> user_interface_locale();
// Shows the dialog and returns when the user has closed it, on the loop
// thread; on_link runs there for each click on a link while it is open.
Status task_dialog_show(const TaskDialog& dialog, const std::function<void(const std::string& href)>& on_link);

}  // namespace native

}  // namespace platform
