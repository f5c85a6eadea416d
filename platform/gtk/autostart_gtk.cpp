// On the Linux desktop launch at login is an XDG autostart entry in the
// user's autostart folder.
#include <glib.h>

#include "platform/xdg/autostart.h"
#include "platform/fs.h"

namespace platform::native {

Result<std::shared_ptr<const AutostartBackend>> autostart_backend(AutostartCommand cmd) {
    std::string dir = path_join(g_get_user_config_dir(), "autostart");
    return std::shared_ptr<const AutostartBackend>(std::make_shared<XdgAutostart>(std::move(dir), std::move(cmd)));
}

}  // namespace platform::native
