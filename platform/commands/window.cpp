// The window group: the commands that act on the application's windows.
#include "platform/commands/groups.h"

namespace platform::commands {

// Hides the window named by the optional "label" argument, else the caller's.
void window_hide_command(CommandCall& call) {
    Window target = call.window;
    if (auto label = optional_arg(call, "label")) {
        if (!label->is_string())
            return call.answer(bridge::BridgeAnswer::error(invalid_arg(call, "label", "invalid type, expected a string").text));
        auto found = window_get_by_label(call.app, label->get<std::string>());
        if (!found) return call.answer(bridge::BridgeAnswer::error(std::string(WINDOW_NOT_FOUND)));
        target = *found;
    }
    if (auto st = window_hide(target); !st) return call.answer(bridge::BridgeAnswer::error(st.error().text));
    call.answer(bridge::BridgeAnswer::ok_value(nullptr));
}

}  // namespace platform::commands
