// The launch-at-login entry as a Run value with an optional start-up
// approval value beside it, machine hive first, user hive when the machine
// hive refuses access.
#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "platform/autostart.h"
#include "platform/text.h"

namespace platform {

using namespace registry;

namespace {

bool is_missing(RegError code) { return code == RegError::FileNotFound || code == RegError::PathNotFound; }

std::unexpected<Error> reg_fail(const RegistryMessage& message, RegError code) {
    return fail(error_text(code, message(code)));
}

// Writes the Run value and, where the approval key exists, the approval
// value into one hive. The error is the failing call's code.
RegResult<void> write_entry(Registry& reg, Hive hive, const AutostartCommand& cmd) {
    auto run = reg.open_key(hive, std::string(AUTOSTART_RUN_KEY), Access::ReadWrite, true);
    if (!run) return std::unexpected(run.error());
    Value text{ValueType::String, utf16_le_bytes(utf8_to_utf16(autostart_run_text(cmd)), true)};
    if (auto r = (*run)->set_value(cmd.app_name, text); !r) return r;
    auto approved = reg.open_key(hive, std::string(AUTOSTART_APPROVED_KEY), Access::Write, false);
    if (!approved) {
        if (is_missing(approved.error())) return {};
        return std::unexpected(approved.error());
    }
    Value enabled{ValueType::Binary, {STARTUP_APPROVED_ENABLED.begin(), STARTUP_APPROVED_ENABLED.end()}};
    return (*approved)->set_value(cmd.app_name, enabled);
}

// Removes the Run value from one hive; a missing key or value is success.
RegResult<void> remove_entry(Registry& reg, Hive hive, const std::string& name) {
    auto run = reg.open_key(hive, std::string(AUTOSTART_RUN_KEY), Access::Write, false);
    if (!run) {
        if (is_missing(run.error())) return {};
        return std::unexpected(run.error());
    }
    auto r = (*run)->delete_value(name);
    if (!r && is_missing(r.error())) return {};
    return r;
}

// Whether a hive holds the entry: a string or expandable string value of the
// name whose text is valid UTF-16. Its text is not examined.
RegResult<bool> holds_entry(Registry& reg, Hive hive, const std::string& name) {
    auto run = reg.open_key(hive, std::string(AUTOSTART_RUN_KEY), Access::Read, false);
    if (!run) {
        if (is_missing(run.error())) return false;
        return std::unexpected(run.error());
    }
    auto value = (*run)->query_value(name);
    if (!value) {
        if (is_missing(value.error())) return false;
        return std::unexpected(value.error());
    }
    if (value->type != ValueType::String && value->type != ValueType::ExpandString) return std::unexpected(RegError::InvalidData);
    if (value->data.size() % 2 != 0) return std::unexpected(RegError::InvalidData);
    std::u16string units = utf16_from_le_bytes(value->data);
    while (!units.empty() && units.back() == u'\0') units.pop_back();
    if (!utf16_to_utf8(units)) return std::unexpected(RegError::InvalidData);
    return true;
}

// Whether a hive approves the entry: no approval key, no value, data shorter
// than 8 bytes, or its last 8 bytes all zero. The type is not looked at.
RegResult<bool> approves_entry(Registry& reg, Hive hive, const std::string& name) {
    auto key = reg.open_key(hive, std::string(AUTOSTART_APPROVED_KEY), Access::Read, false);
    if (!key) {
        if (is_missing(key.error())) return true;
        return std::unexpected(key.error());
    }
    auto value = (*key)->query_value(name);
    if (!value) {
        if (is_missing(value.error())) return true;
        return std::unexpected(value.error());
    }
    const auto& d = value->data;
    if (d.size() < 8) return true;
    return std::all_of(d.end() - 8, d.end(), [](std::uint8_t b) { return b == 0; });
}

}  // namespace

std::string autostart_run_text(const AutostartCommand& cmd) {
    std::string text = fmt::format("\"{}\"", cmd.exe_path);
    for (const auto& a : cmd.args) text += " " + a;
    return text;
}

RegistryAutostart::RegistryAutostart(std::shared_ptr<Registry> reg, AutostartCommand cmd, RegistryMessage message)
    : reg_(std::move(reg)), cmd_(std::move(cmd)), message_(message ? std::move(message) : RegistryMessage(error_message)) {}

Status RegistryAutostart::enable() const {
    auto machine = write_entry(*reg_, Hive::LocalMachine, cmd_);
    if (machine) return ok();
    if (machine.error() != RegError::AccessDenied) return reg_fail(message_, machine.error());
    auto user = write_entry(*reg_, Hive::CurrentUser, cmd_);
    if (!user) return reg_fail(message_, user.error());
    return ok();
}

Status RegistryAutostart::disable() const {
    auto machine = remove_entry(*reg_, Hive::LocalMachine, cmd_.app_name);
    if (!machine && machine.error() != RegError::AccessDenied) return reg_fail(message_, machine.error());
    auto user = remove_entry(*reg_, Hive::CurrentUser, cmd_.app_name);
    if (!user) return reg_fail(message_, user.error());
    return ok();
}

Result<bool> RegistryAutostart::is_enabled() const {
    auto machine = holds_entry(*reg_, Hive::LocalMachine, cmd_.app_name);
    if (!machine) return reg_fail(message_, machine.error());
    bool held = *machine;
    if (!held) {
        auto user = holds_entry(*reg_, Hive::CurrentUser, cmd_.app_name);
        if (!user) return reg_fail(message_, user.error());
        held = *user;
    }
    if (!held) return false;
    auto machine_ok = approves_entry(*reg_, Hive::LocalMachine, cmd_.app_name);
    if (!machine_ok) return reg_fail(message_, machine_ok.error());
    if (!*machine_ok) return false;
    auto user_ok = approves_entry(*reg_, Hive::CurrentUser, cmd_.app_name);
    if (!user_ok) return reg_fail(message_, user_ok.error());
    return *user_ok;
}

}  // namespace platform
