// Launch at login on the Linux desktops: an XDG autostart desktop entry.
#pragma once

#include <string>

#include "platform/autostart.h"

namespace platform {

// "{dir}/{app_name}.desktop" with an Exec line that starts the quoted path
// with the arguments; an entry marked Hidden or disabled reads as off.
class XdgAutostart final : public AutostartBackend {
public:
    XdgAutostart(std::string autostart_dir, AutostartCommand cmd);
    Result<bool> is_enabled() const override;
    Status enable() const override;
    Status disable() const override;
    std::string entry_path() const;

private:
    std::string dir_;
    AutostartCommand cmd_;
};
// The desktop entry's Exec value for the command (quoted and escaped).
std::string xdg_exec_line(const AutostartCommand& cmd);

}  // namespace platform
