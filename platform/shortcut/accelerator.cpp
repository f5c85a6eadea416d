// The accelerator grammar: modifier names, the key table and its names.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/shortcut.h"

namespace platform {
namespace {

// display is the name shortcut_to_string and shortcut_keys show; names are the accepted spellings,
// matched against the capitalised token.
struct KeyNames {
    Key key;
    std::string display;
    std::vector<std::string> names;  // in capitals
};

// Valid only inside a run of consecutive enumerators, e.g. key_at(Key::KeyA, 25) is Key::KeyZ.
Key key_at(Key first, int offset) { return static_cast<Key>(static_cast<std::uint32_t>(first) + offset); }

// Entries are appended in the same order as the Key enumeration, and shortcut_keys reports that
// order.
std::vector<KeyNames> build_key_table() {
    std::vector<KeyNames> t;
    for (int i = 0; i < 26; ++i) {
        std::string letter(1, static_cast<char>('A' + i));
        // For i = 2: key KeyC, display "C", accepted as "C" or "KEYC".
        t.push_back({key_at(Key::KeyA, i), letter, {letter, "KEY" + letter}});
    }
    for (int i = 0; i < 10; ++i) {
        std::string digit(1, static_cast<char>('0' + i));
        t.push_back({key_at(Key::Digit0, i), digit, {digit, "DIGIT" + digit}});
    }
    for (int i = 0; i < 10; ++i) {
        std::string digit(1, static_cast<char>('0' + i));
        // For i = 3: display "Num3", accepted as "NUM3" or "NUMPAD3".
        t.push_back({key_at(Key::Numpad0, i), "Num" + digit, {"NUM" + digit, "NUMPAD" + digit}});
    }
    for (int i = 0; i < 24; ++i) {
        // i runs 0..23, giving "F1".."F24", each accepted only under its display name.
        std::string name = "F" + std::to_string(i + 1);
        t.push_back({key_at(Key::F1, i), name, {name}});
    }
    // Punctuation keys are named by the character itself, so "Ctrl+-" parses. The '+' character
    // can never be a key token because it always splits tokens.
    const std::vector<KeyNames> named = {
        {Key::Backquote, "`", {"`", "BACKQUOTE"}},
        {Key::Minus, "-", {"-", "MINUS"}},
        {Key::Equal, "=", {"=", "EQUAL"}},
        {Key::BracketLeft, "[", {"[", "BRACKETLEFT"}},
        {Key::BracketRight, "]", {"]", "BRACKETRIGHT"}},
        {Key::Backslash, "\\", {"\\", "BACKSLASH"}},
        {Key::Semicolon, ";", {";", "SEMICOLON"}},
        {Key::Quote, "'", {"'", "QUOTE"}},
        {Key::Comma, ",", {",", "COMMA"}},
        {Key::Period, ".", {".", "PERIOD"}},
        {Key::Slash, "/", {"/", "SLASH"}},
        {Key::Space, "Space", {"SPACE"}},
        {Key::Backspace, "Backspace", {"BACKSPACE"}},
        {Key::Tab, "Tab", {"TAB"}},
        {Key::Enter, "Enter", {"ENTER", "RETURN"}},
        {Key::Escape, "Escape", {"ESCAPE", "ESC"}},
        {Key::Delete, "Delete", {"DELETE", "DEL"}},
        {Key::Insert, "Insert", {"INSERT"}},
        {Key::Home, "Home", {"HOME"}},
        {Key::End, "End", {"END"}},
        {Key::PageUp, "PageUp", {"PAGEUP"}},
        {Key::PageDown, "PageDown", {"PAGEDOWN"}},
        {Key::ArrowUp, "Up", {"UP", "ARROWUP"}},
        {Key::ArrowDown, "Down", {"DOWN", "ARROWDOWN"}},
        {Key::ArrowLeft, "Left", {"LEFT", "ARROWLEFT"}},
        {Key::ArrowRight, "Right", {"RIGHT", "ARROWRIGHT"}},
        {Key::CapsLock, "CapsLock", {"CAPSLOCK"}},
        {Key::NumLock, "NumLock", {"NUMLOCK"}},
        {Key::ScrollLock, "ScrollLock", {"SCROLLLOCK"}},
        {Key::PrintScreen, "PrintScreen", {"PRINTSCREEN"}},
        {Key::Pause, "Pause", {"PAUSE"}},
        {Key::NumpadAdd, "NumAdd", {"NUMADD", "NUMPADADD"}},
        {Key::NumpadSubtract, "NumSubtract", {"NUMSUBTRACT", "NUMPADSUBTRACT"}},
        {Key::NumpadMultiply, "NumMultiply", {"NUMMULTIPLY", "NUMPADMULTIPLY"}},
        {Key::NumpadDivide, "NumDivide", {"NUMDIVIDE", "NUMPADDIVIDE"}},
        {Key::NumpadDecimal, "NumDecimal", {"NUMDECIMAL", "NUMPADDECIMAL"}},
        {Key::NumpadEnter, "NumEnter", {"NUMENTER", "NUMPADENTER"}},
        {Key::AudioVolumeUp, "VolumeUp", {"VOLUMEUP", "AUDIOVOLUMEUP"}},
        {Key::AudioVolumeDown, "VolumeDown", {"VOLUMEDOWN", "AUDIOVOLUMEDOWN"}},
        {Key::AudioVolumeMute, "VolumeMute", {"VOLUMEMUTE", "AUDIOVOLUMEMUTE"}},
        {Key::MediaPlayPause, "MediaPlayPause", {"MEDIAPLAYPAUSE"}},
        {Key::MediaStop, "MediaStop", {"MEDIASTOP"}},
        {Key::MediaTrackNext, "MediaTrackNext", {"MEDIATRACKNEXT", "MEDIANEXTTRACK"}},
        {Key::MediaTrackPrevious, "MediaTrackPrevious", {"MEDIATRACKPREVIOUS", "MEDIAPREVTRACK"}},
    };
    t.insert(t.end(), named.begin(), named.end());
    return t;
}

const std::vector<KeyNames>& key_table() {
    // Built once on first use; the language makes the initialisation of a function-local static
    // happen once, even when several threads make the first call.
    static const std::vector<KeyNames> table = build_key_table();
    return table;
}

// Several spellings share a bit. All four "command or control" forms set Ctrl, while CMD and
// COMMAND set Super.
constexpr std::array<std::pair<std::string_view, ShortcutModifier>, 12> MODIFIER_NAMES{{
    {"ALT", ShortcutModifier::Alt},
    {"OPTION", ShortcutModifier::Alt},
    {"CTRL", ShortcutModifier::Ctrl},
    {"CONTROL", ShortcutModifier::Ctrl},
    {"SHIFT", ShortcutModifier::Shift},
    {"SUPER", ShortcutModifier::Super},
    {"CMD", ShortcutModifier::Super},
    {"COMMAND", ShortcutModifier::Super},
    {"COMMANDORCONTROL", ShortcutModifier::Ctrl},
    {"COMMANDORCTRL", ShortcutModifier::Ctrl},
    {"CMDORCTRL", ShortcutModifier::Ctrl},
    {"CMDORCONTROL", ShortcutModifier::Ctrl},
}};

// The grammar's white space: space, tab and the line breaks.
bool is_token_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Only the grammar's white space is trimmed, and only ASCII letters are raised; other bytes stay
// as they are and so match no name. " ctrl " becomes "CTRL".
std::string capitalised_token(std::string_view token) {
    while (!token.empty() && is_token_space(token.front())) token.remove_prefix(1);
    while (!token.empty() && is_token_space(token.back())) token.remove_suffix(1);
    std::string out(token);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::optional<ShortcutModifier> modifier_named(const std::string& token) {
    for (const auto& [name, bit] : MODIFIER_NAMES)
        if (token == name) return bit;
    return std::nullopt;
}

std::optional<Key> key_named(const std::string& token) {
    // Linear scan; the first entry listing the token wins.
    for (const auto& entry : key_table())
        if (std::ranges::find(entry.names, token) != entry.names.end()) return entry.key;
    return std::nullopt;
}

constexpr std::string_view EMPTY_TOKEN = "empty token";
constexpr std::string_view UNKNOWN_TOKEN = "unknown key or modifier \"{}\"";
constexpr std::string_view TOKEN_AFTER_KEY = "\"{}\" after the key";
constexpr std::string_view NO_KEY = "no key";

}  // namespace

// "ctrl + shift+ a" gives Ctrl|Shift with KeyA. A repeated modifier ("Ctrl+Ctrl+A") just sets the
// same bit again.
Result<Shortcut> shortcut_parse(std::string_view text) {
    auto invalid = [&](std::string reason) {
        return fail(fmt::format(fmt::runtime(SHORTCUT_INVALID_ERROR), text, reason));
    };
    Shortcut shortcut;
    std::optional<Key> key;
    std::size_t start = 0;
    while (true) {
        std::size_t plus = text.find('+', start);
        // Takes the text up to the next '+', or the rest when none is left.
        std::string_view raw = text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
        std::string token = capitalised_token(raw);
        // Rejects "", "Ctrl+", "Ctrl++A" and tokens of white space only.
        if (token.empty()) return invalid(std::string(EMPTY_TOKEN));
        // Any token after the key, modifier or not, is refused: "A+Ctrl" fails. The message quotes
        // the raw token, spaces included.
        if (key) return invalid(fmt::format(fmt::runtime(TOKEN_AFTER_KEY), raw));
        // Modifiers are tried before keys, so a token naming both would count as a modifier.
        if (auto bit = modifier_named(token)) {
            shortcut.modifiers |= *bit;
        } else if (auto k = key_named(token)) {
            key = *k;
        } else {
            return invalid(fmt::format(fmt::runtime(UNKNOWN_TOKEN), raw));
        }
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    // Modifiers alone, as in "Ctrl+Shift", fail here.
    if (!key) return invalid(std::string(NO_KEY));
    // Replaces the Space default that Shortcut starts with.
    shortcut.key = *key;
    return shortcut;
}

std::string shortcut_to_string(const Shortcut& shortcut) {
    std::string out;
    // The fixed order ignores the order the text was written in. Aliases print under one name:
    // "Cmd+a" prints as "Super+A".
    constexpr std::array<std::pair<ShortcutModifier, std::string_view>, 4> order{
        {{ShortcutModifier::Ctrl, "Ctrl"}, {ShortcutModifier::Alt, "Alt"}, {ShortcutModifier::Shift, "Shift"}, {ShortcutModifier::Super, "Super"}}};
    for (const auto& [bit, name] : order)
        if (has(shortcut.modifiers, bit)) {
            out += name;
            out += '+';
        }
    for (const auto& entry : key_table())
        if (entry.key == shortcut.key) return out + entry.display;
    // A Key value outside the table, e.g. one cast from an arbitrary number, prints as "?", which
    // does not parse.
    return out + "?";
}

const std::vector<std::pair<Key, std::string_view>>& shortcut_keys() {
    // The views point into the static table's display strings, which live until the program ends,
    // so they stay valid.
    static const std::vector<std::pair<Key, std::string_view>> keys = [] {
        std::vector<std::pair<Key, std::string_view>> out;
        for (const auto& entry : key_table()) out.emplace_back(entry.key, entry.display);
        return out;
    }();
    return keys;
}

}  // namespace platform
