// The window-state store as a service of the application. It does not do its
// real work yet: the store restores and saves nothing. Its settings are kept
// so the full service can take over.
#include "platform/window_state.h"

namespace platform {

namespace {
constexpr std::string_view WINDOW_STATE_PLUGIN = "window-state";
}  // namespace

WindowStateSettings window_state_builder() { return WindowStateSettings{}; }

Plugin window_state_plugin(WindowStateSettings settings) {
    Plugin p;
    p.name = std::string(WINDOW_STATE_PLUGIN);
    p.init = [settings = std::move(settings)](AppHandle& app) {
        state_manage(app, std::make_shared<WindowStateSettings>(settings));
        return ok();
    };
    return p;
}

}  // namespace platform
