// The accelerator grammar: modifier names, key names, trimming, letter case
// and every invalid form.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/shortcut.h"

using platform::Key;
using enum platform::ShortcutModifier;
using platform::Shortcut;
using platform::shortcut_parse;

TEST(ShortcutParse, AcceptsTheGrammar) {
    struct Case {
        const char* text;
        platform::ShortcutModifier modifiers;
        Key key;
    };
    const Case cases[] = {
        {"CommandOrControl+Shift+Space", Ctrl | Shift, Key::Space},
        {"commandorcontrol+shift+space", Ctrl | Shift, Key::Space},
        {"  Ctrl + Shift +  Space ", Ctrl | Shift, Key::Space},
        {"\tCtrl\t+\tN\t", Ctrl, Key::KeyN},
        {"CommandOrCtrl+A", Ctrl, Key::KeyA},
        {"CmdOrCtrl+A", Ctrl, Key::KeyA},
        {"CmdOrControl+A", Ctrl, Key::KeyA},
        {"Control+a", Ctrl, Key::KeyA},
        {"Alt+F4", Alt, Key::F4},
        {"Option+F24", Alt, Key::F24},
        {"Super+KeyZ", Super, Key::KeyZ},
        {"Cmd+keyq", Super, Key::KeyQ},
        {"Command+Digit7", Super, Key::Digit7},
        {"Ctrl+Alt+Shift+Super+7", Ctrl | Alt | Shift | Super, Key::Digit7},
        {"Ctrl+Ctrl+B", Ctrl, Key::KeyB},
        {"Shift+Num0", Shift, Key::Numpad0},
        {"Shift+numpad9", Shift, Key::Numpad9},
        {"Ctrl+Backspace", Ctrl, Key::Backspace},
        {"Ctrl+Home", Ctrl, Key::Home},
        {"Ctrl+PageDown", Ctrl, Key::PageDown},
        {"Ctrl+CapsLock", Ctrl, Key::CapsLock},
        {"VolumeUp", None, Key::AudioVolumeUp},
        {"MediaPlayPause", None, Key::MediaPlayPause},
        {"Ctrl+/", Ctrl, Key::Slash},
        {"Ctrl+,", Ctrl, Key::Comma},
        {"Ctrl+`", Ctrl, Key::Backquote},
        {"Ctrl+\\", Ctrl, Key::Backslash},
        {"Ctrl+-", Ctrl, Key::Minus},
        {"Ctrl+=", Ctrl, Key::Equal},
        {"F1", None, Key::F1},
    };
    for (const auto& c : cases) {
        auto parsed = shortcut_parse(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error().text;
        EXPECT_EQ(*parsed, (Shortcut{c.modifiers, c.key})) << c.text;
    }
}

TEST(ShortcutParse, RefusesInvalidForms) {
    const char* cases[] = {
        "",                        // no token at all
        "   ",                     // one empty token
        "Ctrl+",                   // empty last token
        "+Space",                  // empty first token
        "Ctrl++Space",             // empty middle token
        "Ctrl+ +Space",            // white-space token
        "Ctrl+Shift",              // no key
        "Shift",                   // modifier alone
        "Ctrl+Space+A",            // token after the key
        "Space+Ctrl",              // modifier after the key
        "Ctrl+Spacebar",           // unknown key name
        "Hyper+A",                 // unknown modifier
        "Meta+A",                  // not a modifier name of this grammar
        "Ctrl+F25",                // beyond the function keys
        "Ctrl+F0",
        "Ctrl+Num10",
        "Ctrl+KeyAA",
        "Ctrl+Key",
        "Ctrl+Digit",
        "Ctrl+Sp ace",             // inner white space stays
        "Ctrl+\xC3\xA9",           // a non-ASCII character
        "Ctrl+\xC2\xA0Space",      // no-break space is not the grammar's white space
        "Ctrl-Shift-Space",        // wrong separator
    };
    for (const char* text : cases) {
        auto parsed = shortcut_parse(text);
        EXPECT_FALSE(parsed.has_value()) << '"' << text << "\" parsed";
        if (!parsed) {
            EXPECT_FALSE(parsed.error().text.empty());
        }
    }
}

TEST(ShortcutParse, EveryKeyHasNamesThatRoundTrip) {
    std::set<Key> seen;
    for (const auto& [key, display] : platform::shortcut_keys()) {
        EXPECT_TRUE(seen.insert(key).second) << display << " listed twice";
        Shortcut s{Ctrl | Shift, key};
        auto text = platform::shortcut_to_string(s);
        auto back = shortcut_parse(text);
        ASSERT_TRUE(back.has_value()) << text;
        EXPECT_EQ(*back, s) << text;
    }
    // The table covers every code of the key enumeration.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(Key::MediaTrackPrevious));
    EXPECT_EQ(platform::shortcut_to_string({Ctrl | Shift, Key::Space}), "Ctrl+Shift+Space");
}
