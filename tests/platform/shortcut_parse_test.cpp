// The accelerator grammar: modifier names, key names, trimming, letter case
// and every invalid form.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/shortcut.h"

using platform::Key;
using platform::MOD_ALT;
using platform::MOD_CTRL;
using platform::MOD_SHIFT;
using platform::MOD_SUPER;
using platform::Shortcut;
using platform::shortcut_parse;

TEST(ShortcutParse, AcceptsTheGrammar) {
    struct Case {
        const char* text;
        std::uint32_t modifiers;
        Key key;
    };
    const Case cases[] = {
        {"CommandOrControl+Shift+Space", MOD_CTRL | MOD_SHIFT, Key::Space},
        {"commandorcontrol+shift+space", MOD_CTRL | MOD_SHIFT, Key::Space},
        {"  Ctrl + Shift +  Space ", MOD_CTRL | MOD_SHIFT, Key::Space},
        {"\tCtrl\t+\tN\t", MOD_CTRL, Key::KeyN},
        {"CommandOrCtrl+A", MOD_CTRL, Key::KeyA},
        {"CmdOrCtrl+A", MOD_CTRL, Key::KeyA},
        {"CmdOrControl+A", MOD_CTRL, Key::KeyA},
        {"Control+a", MOD_CTRL, Key::KeyA},
        {"Alt+F4", MOD_ALT, Key::F4},
        {"Option+F24", MOD_ALT, Key::F24},
        {"Super+KeyZ", MOD_SUPER, Key::KeyZ},
        {"Cmd+keyq", MOD_SUPER, Key::KeyQ},
        {"Command+Digit7", MOD_SUPER, Key::Digit7},
        {"Ctrl+Alt+Shift+Super+7", MOD_CTRL | MOD_ALT | MOD_SHIFT | MOD_SUPER, Key::Digit7},
        {"Ctrl+Ctrl+B", MOD_CTRL, Key::KeyB},
        {"Shift+Num0", MOD_SHIFT, Key::Numpad0},
        {"Shift+numpad9", MOD_SHIFT, Key::Numpad9},
        {"Ctrl+Backspace", MOD_CTRL, Key::Backspace},
        {"Ctrl+Home", MOD_CTRL, Key::Home},
        {"Ctrl+PageDown", MOD_CTRL, Key::PageDown},
        {"Ctrl+CapsLock", MOD_CTRL, Key::CapsLock},
        {"VolumeUp", 0, Key::AudioVolumeUp},
        {"MediaPlayPause", 0, Key::MediaPlayPause},
        {"Ctrl+/", MOD_CTRL, Key::Slash},
        {"Ctrl+,", MOD_CTRL, Key::Comma},
        {"Ctrl+`", MOD_CTRL, Key::Backquote},
        {"Ctrl+\\", MOD_CTRL, Key::Backslash},
        {"Ctrl+-", MOD_CTRL, Key::Minus},
        {"Ctrl+=", MOD_CTRL, Key::Equal},
        {"F1", 0, Key::F1},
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
        Shortcut s{MOD_CTRL | MOD_SHIFT, key};
        auto text = platform::shortcut_to_string(s);
        auto back = shortcut_parse(text);
        ASSERT_TRUE(back.has_value()) << text;
        EXPECT_EQ(*back, s) << text;
    }
    // The table covers every code of the key enumeration.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(Key::MediaTrackPrevious));
    EXPECT_EQ(platform::shortcut_to_string({MOD_CTRL | MOD_SHIFT, Key::Space}), "Ctrl+Shift+Space");
}
