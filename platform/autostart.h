// The launch-at-login service. autostart_plugin sets it up when the
// application is built (it fails when the executable's path cannot be
// determined) and registers an Autostart in the state store.
//
// On Windows (and in the headless backend) the entry is a pair of registry
// values; on the Linux desktop it is an XDG autostart entry. The rules of
// each are written once, over a small seam.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app.h"
#include "platform/error.h"
#include "platform/registry.h"

namespace platform {

// How one system keeps a launch-at-login entry. Every call reads or writes
// the system's own state; nothing is cached.
class AutostartBackend {
public:
    virtual ~AutostartBackend() = default;
    virtual Result<bool> is_enabled() const = 0;
    virtual Status enable() const = 0;
    virtual Status disable() const = 0;
};

struct Autostart {
    std::shared_ptr<const AutostartBackend> backend;
};

Plugin autostart_plugin(std::vector<std::string> args);
Result<bool> autostart_is_enabled(const Autostart& service);
Status autostart_enable(const Autostart& service);
Status autostart_disable(const Autostart& service);

// What an entry starts: the executable's full path in double quotes, one
// space, the arguments joined by single spaces.
struct AutostartCommand {
    std::string app_name;  // the value name / entry name ("Quillo")
    std::string exe_path;
    std::vector<std::string> args;
};

// ---- registry entry ----------------------------------------------------
inline constexpr std::string_view AUTOSTART_RUN_KEY = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view AUTOSTART_APPROVED_KEY =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
inline constexpr std::array<std::uint8_t, 12> STARTUP_APPROVED_ENABLED = {0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// The Run value's text: "\"{exe}\" {args...}".
std::string autostart_run_text(const AutostartCommand& cmd);

// The message of a registry error code in an error's text.
using RegistryMessage = std::function<std::string(registry::RegError)>;

class RegistryAutostart final : public AutostartBackend {
public:
    // The messages are the system's English ones unless given (the system
    // registry gives the system's own, in the user's language).
    RegistryAutostart(std::shared_ptr<registry::Registry> reg, AutostartCommand cmd, RegistryMessage message = {});
    Result<bool> is_enabled() const override;
    Status enable() const override;
    Status disable() const override;

private:
    std::shared_ptr<registry::Registry> reg_;
    AutostartCommand cmd_;
    RegistryMessage message_;
};

namespace native {
// The backend's launch-at-login mechanism for the command.
Result<std::shared_ptr<const AutostartBackend>> autostart_backend(AutostartCommand cmd);
}  // namespace native

}  // namespace platform
