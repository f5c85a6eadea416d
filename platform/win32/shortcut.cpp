// System-wide shortcuts with RegisterHotKey on the loop thread, bound to a
// message-only window of their own: WM_HOTKEY and the release timer's
// WM_TIMER are posted to that window, so every loop that dispatches messages
// delivers them (a modal loop, a menu, a window being moved, a wait), not the
// event loop alone. A hot key reports one press per key press, not the
// key's repeats while it is held; its release is found by watching the key's
// state on the window's timer until it goes up.
#include <cstdint>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/shortcut.h"
#include "platform/win32/win32_backend.h"

namespace platform {
namespace {

constexpr UINT RELEASE_TIMER_MS = 30;
constexpr UINT_PTR RELEASE_TIMER = 1;
constexpr wchar_t HOT_KEY_CLASS[] = L"QuilloHotKeyWindow";

struct Grab {
    Shortcut shortcut;
    int id = 0;
};

struct HotKeys {
    native::ShortcutKeyCallback callback;
    std::vector<Grab> grabs;
    int next_id = 1;
    HWND window = nullptr;  // the hot keys' window, made on first use
    // The shortcut whose release is awaited (the window's timer runs meanwhile).
    std::optional<Shortcut> held;
};

HotKeys& hot_keys() {
    static HotKeys k;
    return k;
}

UINT virtual_key(Key key) {
    auto k = static_cast<std::uint32_t>(key);
    auto in = [k](Key first, Key last) {
        return k >= static_cast<std::uint32_t>(first) && k <= static_cast<std::uint32_t>(last);
    };
    if (in(Key::KeyA, Key::KeyZ)) return 'A' + (k - static_cast<std::uint32_t>(Key::KeyA));
    if (in(Key::Digit0, Key::Digit9)) return '0' + (k - static_cast<std::uint32_t>(Key::Digit0));
    if (in(Key::Numpad0, Key::Numpad9)) return VK_NUMPAD0 + (k - static_cast<std::uint32_t>(Key::Numpad0));
    if (in(Key::F1, Key::F24)) return VK_F1 + (k - static_cast<std::uint32_t>(Key::F1));
    switch (key) {
    case Key::Backquote: return VK_OEM_3;
    case Key::Minus: return VK_OEM_MINUS;
    case Key::Equal: return VK_OEM_PLUS;
    case Key::BracketLeft: return VK_OEM_4;
    case Key::BracketRight: return VK_OEM_6;
    case Key::Backslash: return VK_OEM_5;
    case Key::Semicolon: return VK_OEM_1;
    case Key::Quote: return VK_OEM_7;
    case Key::Comma: return VK_OEM_COMMA;
    case Key::Period: return VK_OEM_PERIOD;
    case Key::Slash: return VK_OEM_2;
    case Key::Space: return VK_SPACE;
    case Key::Backspace: return VK_BACK;
    case Key::Tab: return VK_TAB;
    case Key::Enter: return VK_RETURN;
    case Key::Escape: return VK_ESCAPE;
    case Key::Delete: return VK_DELETE;
    case Key::Insert: return VK_INSERT;
    case Key::Home: return VK_HOME;
    case Key::End: return VK_END;
    case Key::PageUp: return VK_PRIOR;
    case Key::PageDown: return VK_NEXT;
    case Key::ArrowUp: return VK_UP;
    case Key::ArrowDown: return VK_DOWN;
    case Key::ArrowLeft: return VK_LEFT;
    case Key::ArrowRight: return VK_RIGHT;
    case Key::CapsLock: return VK_CAPITAL;
    case Key::NumLock: return VK_NUMLOCK;
    case Key::ScrollLock: return VK_SCROLL;
    case Key::PrintScreen: return VK_SNAPSHOT;
    case Key::Pause: return VK_PAUSE;
    case Key::NumpadAdd: return VK_ADD;
    case Key::NumpadSubtract: return VK_SUBTRACT;
    case Key::NumpadMultiply: return VK_MULTIPLY;
    case Key::NumpadDivide: return VK_DIVIDE;
    case Key::NumpadDecimal: return VK_DECIMAL;
    // The numeric pad's Enter has no key code of its own.
    case Key::NumpadEnter: return VK_RETURN;
    case Key::AudioVolumeUp: return VK_VOLUME_UP;
    case Key::AudioVolumeDown: return VK_VOLUME_DOWN;
    case Key::AudioVolumeMute: return VK_VOLUME_MUTE;
    case Key::MediaPlayPause: return VK_MEDIA_PLAY_PAUSE;
    case Key::MediaStop: return VK_MEDIA_STOP;
    case Key::MediaTrackNext: return VK_MEDIA_NEXT_TRACK;
    case Key::MediaTrackPrevious: return VK_MEDIA_PREV_TRACK;
    default: return 0;
    }
}

UINT hot_key_modifiers(ShortcutModifier set) {
    UINT m = 0;
    if (has(set, ShortcutModifier::Alt)) m |= MOD_ALT;
    if (has(set, ShortcutModifier::Ctrl)) m |= MOD_CONTROL;
    if (has(set, ShortcutModifier::Shift)) m |= MOD_SHIFT;
    if (has(set, ShortcutModifier::Super)) m |= MOD_WIN;
    return m;
}

bool key_down(UINT vk) { return (GetAsyncKeyState(static_cast<int>(vk)) & 0x8000) != 0; }

void report(const Shortcut& s, ShortcutEvent::State state) {
    auto callback = hot_keys().callback;
    if (callback) callback(s, state);
}

void stop_release_watch() {
    auto& k = hot_keys();
    if (k.held && k.window) KillTimer(k.window, RELEASE_TIMER);
    k.held.reset();
}

void on_hot_key(int id) {
    auto& k = hot_keys();
    for (const auto& g : k.grabs) {
        if (g.id != id) continue;
        Shortcut s = g.shortcut;
        // The key's own repeat while held, where the system does not keep it
        // back (MOD_NOREPEAT): the release of this press is still awaited.
        if (k.held && *k.held == s) return;
        if (k.held && *k.held != s) {
            Shortcut previous = *k.held;
            stop_release_watch();
            report(previous, ShortcutEvent::State::Released);
        }
        if (!k.held) {
            k.held = s;
            SetTimer(k.window, RELEASE_TIMER, RELEASE_TIMER_MS, nullptr);
        }
        report(s, ShortcutEvent::State::Pressed);
        return;
    }
}

void on_release_timer() {
    auto& k = hot_keys();
    if (k.held && !key_down(virtual_key(k.held->key))) {
        Shortcut released = *k.held;
        stop_release_watch();
        report(released, ShortcutEvent::State::Released);
    }
}

LRESULT CALLBACK hot_key_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_HOTKEY) {
        on_hot_key(static_cast<int>(wparam));
        return 0;
    }
    if (msg == WM_TIMER && wparam == RELEASE_TIMER) {
        on_release_timer();
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

Result<HWND> hot_key_window() {
    auto& k = hot_keys();
    if (k.window) return k.window;
    if (auto st = win32::register_class({.lpfnWndProc = hot_key_proc, .lpszClassName = HOT_KEY_CLASS}); !st)
        return std::unexpected(st.error());
    k.window = CreateWindowExW(0, HOT_KEY_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, win32::module(), nullptr);
    if (!k.window) return std::unexpected(win32::last_error());
    return k.window;
}

}  // namespace

namespace native {

void shortcut_listen(ShortcutKeyCallback callback) {
    auto& k = hot_keys();
    k.callback = std::move(callback);
}

Status shortcut_grab(const Shortcut& shortcut) {
    auto& k = hot_keys();
    for (const auto& g : k.grabs)
        if (g.shortcut == shortcut) return ok();
    UINT vk = virtual_key(shortcut.key);
    if (!vk) return fail(fmt::format(fmt::runtime(SHORTCUT_TAKEN_ERROR), shortcut_to_string(shortcut)));
    auto window = hot_key_window();
    if (!window) return std::unexpected(window.error());
    int id = k.next_id;
    if (!RegisterHotKey(*window, id, hot_key_modifiers(shortcut.modifiers) | MOD_NOREPEAT, vk)) {
        DWORD error = GetLastError();
        if (error == ERROR_HOTKEY_ALREADY_REGISTERED)
            return fail(fmt::format(fmt::runtime(SHORTCUT_TAKEN_ERROR), shortcut_to_string(shortcut)));
        return std::unexpected(win32::system_error(error));
    }
    ++k.next_id;
    k.grabs.push_back({shortcut, id});
    return ok();
}

}  // namespace native
}  // namespace platform
