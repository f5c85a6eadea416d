// The system-wide shortcut service: accelerator parsing, registration and
// key events. Registered in the state store as GlobalShortcuts by
// global_shortcut_plugin.
//
// Accelerator grammar: tokens joined by "+", each trimmed of white space and
// compared in capitals; modifier names first, then exactly one key name.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app.h"
#include "platform/error.h"

namespace platform {

// A set of modifier keys, combined with | and tested with has().
enum class ShortcutModifier : std::uint32_t { None = 0, Alt = 1, Ctrl = 2, Shift = 4, Super = 8 };

constexpr ShortcutModifier operator|(ShortcutModifier a, ShortcutModifier b) {
    return static_cast<ShortcutModifier>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr ShortcutModifier& operator|=(ShortcutModifier& a, ShortcutModifier b) { return a = a | b; }
// Whether every modifier of `wanted` is in `set`.
constexpr bool has(ShortcutModifier set, ShortcutModifier wanted) {
    return (static_cast<std::uint32_t>(set) & static_cast<std::uint32_t>(wanted)) == static_cast<std::uint32_t>(wanted);
}

// The service's key table. The values are stable codes, not OS key codes;
// each backend maps them to its own keys.
enum class Key : std::uint32_t {
    // clang-format off
    KeyA = 1, KeyB, KeyC, KeyD, KeyE, KeyF, KeyG, KeyH, KeyI, KeyJ, KeyK, KeyL, KeyM,
    KeyN, KeyO, KeyP, KeyQ, KeyR, KeyS, KeyT, KeyU, KeyV, KeyW, KeyX, KeyY, KeyZ,
    Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
    Numpad0, Numpad1, Numpad2, Numpad3, Numpad4, Numpad5, Numpad6, Numpad7, Numpad8, Numpad9,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    F13, F14, F15, F16, F17, F18, F19, F20, F21, F22, F23, F24,
    Backquote, Minus, Equal, BracketLeft, BracketRight, Backslash, Semicolon, Quote, Comma, Period, Slash,
    Space, Backspace, Tab, Enter, Escape, Delete, Insert, Home, End, PageUp, PageDown,
    ArrowUp, ArrowDown, ArrowLeft, ArrowRight,
    CapsLock, NumLock, ScrollLock, PrintScreen, Pause,
    NumpadAdd, NumpadSubtract, NumpadMultiply, NumpadDivide, NumpadDecimal, NumpadEnter,
    AudioVolumeUp, AudioVolumeDown, AudioVolumeMute,
    MediaPlayPause, MediaStop, MediaTrackNext, MediaTrackPrevious,
    // clang-format on
};

struct Shortcut {
    ShortcutModifier modifiers = ShortcutModifier::None;
    Key key = Key::Space;
    bool operator==(const Shortcut&) const = default;
};

struct ShortcutEvent {
    enum class State { Pressed, Released } state;
};
// Called on the UI thread for every key event of a registered shortcut.
using ShortcutHandler = std::function<void(AppHandle&, const Shortcut&, const ShortcutEvent&)>;

namespace detail {
struct ShortcutTable;
}
// The registered service, found with state_get<GlobalShortcuts>.
struct GlobalShortcuts {
    std::shared_ptr<detail::ShortcutTable> table;
};

// Any thread.
Result<Shortcut> shortcut_parse(std::string_view text);
// "Ctrl+Shift+Space": modifiers in the order Ctrl, Alt, Shift, Super, then the
// key's display name. Any thread.
std::string shortcut_to_string(const Shortcut& shortcut);
// Every key of the table with its display name, in table order. Any thread.
const std::vector<std::pair<Key, std::string_view>>& shortcut_keys();

// The service: init registers GlobalShortcuts in the state store and starts
// listening for key events. No shortcuts of its own.
Plugin global_shortcut_plugin(ShortcutHandler handler);
// Registers the shortcut system-wide, without key repeat: a press is reported
// once however long the keys are held. Waits for the system's answer; the
// error's display text says why it was refused. Any thread.
Status shortcut_register(GlobalShortcuts& service, const Shortcut& shortcut);

// Display texts of the service's errors.
inline constexpr std::string_view SHORTCUT_INVALID_ERROR = "invalid accelerator \"{}\": {}";
inline constexpr std::string_view SHORTCUT_DUPLICATE_ERROR = "{} is already registered";
inline constexpr std::string_view SHORTCUT_TAKEN_ERROR = "{} is already taken by another program";

namespace native {

// The OS seam of the service; defined by each backend. Loop thread only.
// The backend reports each key event of a grabbed combination: presses as
// they come (repeats included), a release once the key goes up.
using ShortcutKeyCallback = std::function<void(const Shortcut&, ShortcutEvent::State)>;
void shortcut_listen(ShortcutKeyCallback callback);
// Takes the combination for this process; an error (SHORTCUT_TAKEN_ERROR or
// the system's own reason) when the system refuses.
Status shortcut_grab(const Shortcut& shortcut);

}  // namespace native

}  // namespace platform
