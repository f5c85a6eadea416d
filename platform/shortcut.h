// The system-wide shortcut service: accelerator parsing, registration and
// key events. Registered in the state store as GlobalShortcuts by
// global_shortcut_plugin.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/app.h"
#include "platform/error.h"

namespace platform {

struct Shortcut {
    std::uint32_t modifiers = 0;  // ShortcutModifier bits
    std::uint32_t key = 0;        // key code of the service's key table
    bool operator==(const Shortcut&) const = default;
};
enum ShortcutModifier : std::uint32_t { MOD_ALT = 1, MOD_CTRL = 2, MOD_SHIFT = 4, MOD_SUPER = 8 };

struct ShortcutEvent {
    enum class State { Pressed, Released } state;
};
using ShortcutHandler = std::function<void(AppHandle&, const Shortcut&, const ShortcutEvent&)>;

struct GlobalShortcuts;  // the registered service

Result<Shortcut> shortcut_parse(std::string_view text);
Plugin global_shortcut_plugin(ShortcutHandler handler);
// Registers system-wide; waits for the system's answer. The error says why.
Status shortcut_register(GlobalShortcuts& service, const Shortcut& shortcut);

}  // namespace platform
