// System-wide shortcuts on X11: passive key grabs on the root window.
//
// A grab matches the exact modifier state, so each combination is grabbed
// once for every set of the lock modifiers (Caps Lock, Num Lock, Scroll
// Lock) and the lock bits are ignored when an event is matched. Another
// client's grab of the same key and state makes the server answer BadAccess,
// which is reported as a refusal. Key events reach a GDK filter on the root
// window, so they arrive on the loop thread with every other event.
#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "platform/gtk/gtk_backend.h"
#include "platform/shortcut.h"

// After the platform headers: Xlib defines Status as a macro.
#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#undef Status

namespace platform {
namespace {

constexpr std::string_view NOT_X11 = "system-wide shortcuts need an X11 display";
constexpr std::string_view NO_KEY_ON_KEYBOARD = "{} has no key on this keyboard";
constexpr std::string_view GRAB_FAILED = "the X server refused to grab {} (error {})";

std::optional<KeySym> keysym_of(Key key) {
    auto code = static_cast<std::uint32_t>(key);
    auto offset = [&](Key first) { return code - static_cast<std::uint32_t>(first); };
    if (key >= Key::KeyA && key <= Key::KeyZ) return XK_a + offset(Key::KeyA);
    if (key >= Key::Digit0 && key <= Key::Digit9) return XK_0 + offset(Key::Digit0);
    if (key >= Key::Numpad0 && key <= Key::Numpad9) return XK_KP_0 + offset(Key::Numpad0);
    if (key >= Key::F1 && key <= Key::F24) return XK_F1 + offset(Key::F1);
    switch (key) {
        case Key::Backquote: return XK_grave;
        case Key::Minus: return XK_minus;
        case Key::Equal: return XK_equal;
        case Key::BracketLeft: return XK_bracketleft;
        case Key::BracketRight: return XK_bracketright;
        case Key::Backslash: return XK_backslash;
        case Key::Semicolon: return XK_semicolon;
        case Key::Quote: return XK_apostrophe;
        case Key::Comma: return XK_comma;
        case Key::Period: return XK_period;
        case Key::Slash: return XK_slash;
        case Key::Space: return XK_space;
        case Key::Backspace: return XK_BackSpace;
        case Key::Tab: return XK_Tab;
        case Key::Enter: return XK_Return;
        case Key::Escape: return XK_Escape;
        case Key::Delete: return XK_Delete;
        case Key::Insert: return XK_Insert;
        case Key::Home: return XK_Home;
        case Key::End: return XK_End;
        case Key::PageUp: return XK_Page_Up;
        case Key::PageDown: return XK_Page_Down;
        case Key::ArrowUp: return XK_Up;
        case Key::ArrowDown: return XK_Down;
        case Key::ArrowLeft: return XK_Left;
        case Key::ArrowRight: return XK_Right;
        case Key::CapsLock: return XK_Caps_Lock;
        case Key::NumLock: return XK_Num_Lock;
        case Key::ScrollLock: return XK_Scroll_Lock;
        case Key::PrintScreen: return XK_Print;
        case Key::Pause: return XK_Pause;
        case Key::NumpadAdd: return XK_KP_Add;
        case Key::NumpadSubtract: return XK_KP_Subtract;
        case Key::NumpadMultiply: return XK_KP_Multiply;
        case Key::NumpadDivide: return XK_KP_Divide;
        case Key::NumpadDecimal: return XK_KP_Decimal;
        case Key::NumpadEnter: return XK_KP_Enter;
        case Key::AudioVolumeUp: return XF86XK_AudioRaiseVolume;
        case Key::AudioVolumeDown: return XF86XK_AudioLowerVolume;
        case Key::AudioVolumeMute: return XF86XK_AudioMute;
        case Key::MediaPlayPause: return XF86XK_AudioPlay;
        case Key::MediaStop: return XF86XK_AudioStop;
        case Key::MediaTrackNext: return XF86XK_AudioNext;
        case Key::MediaTrackPrevious: return XF86XK_AudioPrev;
        default: return std::nullopt;
    }
}

// The modifier bits that carry the keysyms, read from the server's modifier
// mapping (0 when no modifier carries them).
unsigned modifier_mask_of(Display* dpy, std::initializer_list<KeySym> syms) {
    XModifierKeymap* map = XGetModifierMapping(dpy);
    if (!map) return 0;
    unsigned mask = 0;
    for (int mod = 0; mod < 8; ++mod)
        for (int i = 0; i < map->max_keypermod; ++i) {
            KeyCode code = map->modifiermap[mod * map->max_keypermod + i];
            if (code == 0) continue;
            for (KeySym sym : syms)
                if (XkbKeycodeToKeysym(dpy, code, 0, 0) == sym) mask |= 1u << mod;
        }
    XFreeModifiermap(map);
    return mask;
}

struct Masks {
    unsigned ctrl = ControlMask, shift = ShiftMask, alt = Mod1Mask, super = Mod4Mask;
    std::vector<unsigned> lock_sets;  // every combination of the lock modifiers
    unsigned relevant() const { return ctrl | shift | alt | super; }
};

Masks read_masks(Display* dpy) {
    Masks m;
    if (unsigned alt = modifier_mask_of(dpy, {XK_Alt_L, XK_Alt_R})) m.alt = alt;
    if (unsigned super = modifier_mask_of(dpy, {XK_Super_L, XK_Super_R})) m.super = super;
    std::vector<unsigned> locks{LockMask};
    for (unsigned lock : {modifier_mask_of(dpy, {XK_Num_Lock}), modifier_mask_of(dpy, {XK_Scroll_Lock})})
        if (lock && !(lock & m.relevant()) && std::ranges::find(locks, lock) == locks.end()) locks.push_back(lock);
    for (unsigned set = 0; set < (1u << locks.size()); ++set) {
        unsigned bits = 0;
        for (std::size_t i = 0; i < locks.size(); ++i)
            if (set & (1u << i)) bits |= locks[i];
        m.lock_sets.push_back(bits);
    }
    return m;
}

struct Grab {
    Shortcut shortcut;
    KeyCode code;
    unsigned modifiers;  // X modifier bits, without the lock modifiers
};

struct X11Shortcuts {
    native::ShortcutKeyCallback listener;
    bool filter_installed = false;
    bool detectable_repeat = false;
    Masks masks;
    std::vector<Grab> grabs;
    std::vector<Grab> held;  // pressed and not yet released, by key code
};

X11Shortcuts& state() {
    static X11Shortcuts s;
    return s;
}

Display* x_display() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
    return GDK_DISPLAY_XDISPLAY(display);
}

// Without detectable auto-repeat the server sends a release and a press with
// the same time stamp for every repeat; such a release is dropped and the
// press is folded into the one already reported.
bool is_repeat_release(Display* dpy, const XKeyEvent& release) {
    if (state().detectable_repeat || !XEventsQueued(dpy, QueuedAfterReading)) return false;
    XEvent next;
    XPeekEvent(dpy, &next);
    return next.type == KeyPress && next.xkey.keycode == release.keycode && next.xkey.time == release.time;
}

// The key press is the user's latest action with this program: window
// managers weigh a window that the handler shows or focuses against it (focus
// stealing prevention), so it becomes the program's user time.
void note_user_time(Time time) {
    GList* windows = gdk_screen_get_toplevel_windows(gdk_screen_get_default());
    for (GList* w = windows; w; w = w->next)
        if (GDK_IS_X11_WINDOW(w->data)) gdk_x11_window_set_user_time(GDK_WINDOW(w->data), guint32(time));
    g_list_free(windows);
}

GdkFilterReturn on_root_event(GdkXEvent* gdk_xevent, GdkEvent*, gpointer) {
    auto* xevent = static_cast<XEvent*>(gdk_xevent);
    if (xevent->type != KeyPress && xevent->type != KeyRelease) return GDK_FILTER_CONTINUE;
    auto& s = state();
    const XKeyEvent& key = xevent->xkey;
    auto same_code = [&](const Grab& g) { return g.code == key.keycode; };

    if (xevent->type == KeyPress) {
        unsigned mods = key.state & s.masks.relevant();
        auto it = std::ranges::find_if(s.grabs, [&](const Grab& g) { return same_code(g) && g.modifiers == mods; });
        if (it == s.grabs.end()) return GDK_FILTER_CONTINUE;
        if (std::ranges::find_if(s.held, same_code) == s.held.end()) s.held.push_back(*it);
        note_user_time(key.time);
        if (s.listener) s.listener(it->shortcut, ShortcutEvent::State::Pressed);
        return GDK_FILTER_REMOVE;
    }
    // A release ends the press of its key whatever modifiers are still down.
    auto it = std::ranges::find_if(s.held, same_code);
    if (it == s.held.end()) return GDK_FILTER_CONTINUE;
    if (is_repeat_release(key.display, key)) return GDK_FILTER_REMOVE;
    Shortcut released = it->shortcut;
    s.held.erase(it);
    if (s.listener) s.listener(released, ShortcutEvent::State::Released);
    return GDK_FILTER_REMOVE;
}

void install_filter(Display* dpy) {
    auto& s = state();
    if (s.filter_installed) return;
    Bool supported = False;
    XkbSetDetectableAutoRepeat(dpy, True, &supported);
    s.detectable_repeat = supported;
    s.masks = read_masks(dpy);
    gdk_window_add_filter(gdk_get_default_root_window(), on_root_event, nullptr);
    s.filter_installed = true;
}

}  // namespace

namespace native {

void shortcut_listen(ShortcutKeyCallback callback) { state().listener = std::move(callback); }

Status shortcut_grab(const Shortcut& shortcut) {
    Display* dpy = x_display();
    if (!dpy) return fail(std::string(NOT_X11));
    install_filter(dpy);
    auto& s = state();
    std::string name = shortcut_to_string(shortcut);

    auto sym = keysym_of(shortcut.key);
    KeyCode code = sym ? XKeysymToKeycode(dpy, *sym) : 0;
    if (code == 0) return fail(fmt::format(fmt::runtime(NO_KEY_ON_KEYBOARD), name));

    unsigned mods = 0;
    if (has(shortcut.modifiers, ShortcutModifier::Ctrl)) mods |= s.masks.ctrl;
    if (has(shortcut.modifiers, ShortcutModifier::Shift)) mods |= s.masks.shift;
    if (has(shortcut.modifiers, ShortcutModifier::Alt)) mods |= s.masks.alt;
    if (has(shortcut.modifiers, ShortcutModifier::Super)) mods |= s.masks.super;

    GdkDisplay* display = gdk_display_get_default();
    ::Window root = DefaultRootWindow(dpy);
    // The trap syncs with the server, so a refusal of any of the grabs is
    // known here; a refused combination leaves none of its grabs behind.
    gdk_x11_display_error_trap_push(display);
    for (unsigned locks : s.masks.lock_sets) XGrabKey(dpy, code, mods | locks, root, False, GrabModeAsync, GrabModeAsync);
    int error = gdk_x11_display_error_trap_pop(display);
    if (error != 0) {
        gdk_x11_display_error_trap_push(display);
        for (unsigned locks : s.masks.lock_sets) XUngrabKey(dpy, code, mods | locks, root);
        gdk_x11_display_error_trap_pop_ignored(display);
        // Another client's grab of the same key and modifiers.
        if (error == BadAccess) return fail(fmt::format(fmt::runtime(SHORTCUT_TAKEN_ERROR), name));
        return fail(fmt::format(fmt::runtime(GRAB_FAILED), name, error));
    }
    s.grabs.push_back({shortcut, code, mods});
    return ok();
}

}  // namespace native
}  // namespace platform
