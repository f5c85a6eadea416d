// The native commands pages may call through the page bridge, by group, and
// what they share: the call, argument reading with the bridge's fault texts,
// and events sent to pages from native code.
//
// Threads: commands run on the UI thread; their answer sink may be called
// from any thread.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app.h"
#include "platform/bridge.h"
#include "platform/window.h"

namespace platform::commands {

// One call that passed the permission check.
struct CommandCall {
    AppHandle app;
    Window window;  // the window whose web view called
    std::shared_ptr<bridge::WebViewBridge> webview;
    std::string name;  // the command within its group
    bool local_page;   // the calling page passed the check's local-page test
    bridge::BridgeRequest& request;
    // Valid during the call; a command that answers later keeps a copy.
    bridge::AnswerSink& answer;
};

using Handler = void (*)(CommandCall&);
struct CommandEntry {
    std::string_view group;  // the group of the command key ("window" for "plugin:window|hide")
    std::string_view command;
    Handler handler;
};

// Every command that has a handler, by group and name.
std::span<const CommandEntry> command_table();
// Runs the command of the group; false when the group has no such command.
bool dispatch(CommandCall& call, std::string_view group);

// The argument under the key of the call's JSON object body, or the
// bridge's argument fault.
Result<Json> required_arg(const CommandCall& call, std::string_view key);
std::optional<Json> optional_arg(const CommandCall& call, std::string_view key);
// The fault of an argument whose value is wrong, with the reason.
Error invalid_arg(const CommandCall& call, std::string_view key, std::string_view reason);
Result<std::string> string_arg(const CommandCall& call, std::string_view key);
Result<std::uint32_t> u32_arg(const CommandCall& call, std::string_view key);

// Lets go of everything the page in the web view made (its resource ids,
// images, menus, tray icons, menu bars, application listeners): called when
// a new top-level page commits there. UI thread.
void release_page(const AppHandle& app, const std::shared_ptr<bridge::WebViewBridge>& webview);

// The attribute that marks an element of a page as its window's drag
// region (a title bar drawn by the page): a left-button press on the
// element itself asks to drag the window, a double click toggles its
// maximized state.
inline constexpr std::string_view DRAG_REGION_ATTRIBUTE = "data-drag-region";

// The command groups' own scripts, which every page runs before its own
// (after the bridge's): the window group's drag-region handling.
std::vector<std::string> page_scripts();

// The page bridges of the application's web views, in label order.
std::vector<std::shared_ptr<bridge::WebViewBridge>> web_view_bridges(const AppHandle& app);

// Sends an event to the listeners of every web view, or of those that the
// target reaches. Any thread.
void event_emit(const AppHandle& app, std::string_view event, const Json& payload);
void event_emit_to(const AppHandle& app, const bridge::EventTarget& target, std::string_view event,
                   const Json& payload);

}  // namespace platform::commands
