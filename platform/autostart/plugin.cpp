/*
 * Builds the autostart plugin, whose init turns the running executable, the product name and the
 * plugin's arguments into a launch command and stores an Autostart over the backend made for it;
 * the three free functions forward to that backend.
 */
#include "platform/autostart.h"
#include "platform/process.h"

namespace platform {

namespace {
constexpr std::string_view PLUGIN_NAME = "autostart";
}

Plugin autostart_plugin(std::vector<std::string> args) {
    Plugin p;
    p.name = std::string(PLUGIN_NAME);
    p.settings = args;
    // Settings copies the arguments before they are moved into init, so both keep the full list.
    p.init = [args = std::move(args)](AppHandle& app) -> Status {
        auto exe = current_exe();
        if (!exe) return fail("cannot determine the executable's path: " + exe.error().text);
        AutostartCommand cmd{app_context(app).config.product_name, *exe, args};
        auto backend = native::autostart_backend(std::move(cmd));
        if (!backend) return std::unexpected(backend.error());
        state_manage(app, std::make_shared<Autostart>(Autostart{*backend}));
        return ok();
    };
    return p;
}

Result<bool> autostart_is_enabled(const Autostart& service) { return service.backend->is_enabled(); }
Status autostart_enable(const Autostart& service) { return service.backend->enable(); }
Status autostart_disable(const Autostart& service) { return service.backend->disable(); }

}  // namespace platform
