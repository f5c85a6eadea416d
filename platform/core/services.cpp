// The single-instance guard and the window-state store as services of the
// application. Neither does its real work yet: the guard lets every launch
// run as the first instance (no hand-off), and the store restores and saves
// nothing. Their settings are kept so the full services can take over.
#include "platform/single_instance.h"
#include "platform/window_state.h"

namespace platform {

namespace {
constexpr std::string_view SINGLE_INSTANCE_PLUGIN = "single-instance";
constexpr std::string_view WINDOW_STATE_PLUGIN = "window-state";
}  // namespace

Plugin single_instance_plugin(SecondInstanceCallback callback) {
    Plugin p;
    p.name = std::string(SINGLE_INSTANCE_PLUGIN);
    p.init = [callback = std::move(callback)](AppHandle&) { return ok(); };
    return p;
}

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
