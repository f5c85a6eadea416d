// The menu group as the main window's page calls it: menus, submenus and
// items held by resource id, arranged and changed, shown as a pop-up and as
// the window's menu bar, each effect read back on the headless desktop.
#include "page_calls.h"
#include "platform/sim/window_geometry.h"

namespace {

using namespace quillo::testing;
using platform::Json;
using Kind = sim::MenuItemInfo::Kind;

// Built on PageCalls, so each test starts the program in SetUp and sends every command as the main
// window's page.
class MenuCommands : public PageCalls {
protected:
    // {rid, id} of a new menu object, or a zero rid.
    static std::uint32_t made(const PageAnswer& answer) {
        // A failed answer is reported but the test goes on; without the guard, reading "rid" from
        // an answer lacking it would throw, while a zero makes later calls that use it fail
        // visibly.
        EXPECT_TRUE(answer.ok && answer.value.contains("rid")) << answer.value.dump();
        return answer.ok && answer.value.contains("rid") ? answer.value["rid"].get<std::uint32_t>() : 0;
    }
    static std::uint32_t make(Json args) { return made(call("main", "plugin:menu|new", args)); }
    static PageAnswer menu(std::string_view command, Json args) {
        return call("main", "plugin:menu|" + std::string(command), args);
    }
    // The ids of the window's menu bar, submenus in brackets.
    static std::string layout(const std::vector<sim::MenuItemInfo>& items) {
        // Separators show as "-" and a submenu's items follow in brackets, e.g. open, then view
        // holding wrap, a separator and zoom, gives "open view[wrap - zoom]".
        std::string out;
        for (const auto& item : items) {
            if (!out.empty()) out += " ";
            out += item.kind == Kind::Separator ? "-" : item.id;
            if (!item.submenu.empty()) out += "[" + layout(item.submenu) + "]";
        }
        return out;
    }
    static std::string bar() {
        auto items = sim::window_menu("main");
        // "(none)" when the window has no menu bar, so a failed comparison still prints something
        // readable.
        return items ? layout(*items) : "(none)";
    }
    static std::uint32_t image() {
        // A 1×1 image from four RGBA bytes; its answer is the bare rid number, not an object, and
        // 0 on failure.
        auto answer = call("main", "plugin:image|new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}});
        return answer.ok ? answer.value.get<std::uint32_t>() : 0;
    }
};

TEST_F(MenuCommands, MenusHoldTheirItemsInOrderAndARemovedItemIsGone) {
    // Items are made before the submenu and menu that list them, since containers take their items
    // by rid.
    const auto open = make({{"kind", "MenuItem"}, {"id", "open"}, {"text", "Open"}});
    const auto wrap = make({{"kind", "CheckMenuItem"}, {"id", "wrap"}, {"text", "Wrap"}, {"checked", true}});
    const auto line = make({{"kind", "PredefinedMenuItem"}, {"id", "line"}, {"item", "Separator"}});
    const auto zoom = make({{"kind", "MenuItem"}, {"id", "zoom"}, {"text", "Zoom"}});
    const auto view = make({{"kind", "Submenu"}, {"id", "view"}, {"text", "View"}, {"items", {wrap}}});
    const auto top = make({{"kind", "Menu"}, {"id", "top"}, {"items", {view}}});
    // The bar shows the menu's contents, not the menu itself, so "top" never appears in the
    // layout.
    ASSERT_EQ(menu("set_as_window_menu", {{"rid", top}}), ok(nullptr));
    EXPECT_EQ(bar(), "view[wrap]");

    EXPECT_EQ(menu("prepend", {{"rid", top}, {"items", {open}}}), ok(nullptr));
    EXPECT_EQ(menu("append", {{"rid", view}, {"items", {zoom}}}), ok(nullptr));
    // Position 1 falls between wrap and the zoom just appended, giving wrap, line, zoom.
    EXPECT_EQ(menu("insert", {{"rid", view}, {"items", {line}}, {"position", 1}}), ok(nullptr));
    EXPECT_EQ(bar(), "open view[wrap - zoom]");
    EXPECT_EQ(menu("items", {{"rid", view}}),
              ok({{{"rid", wrap}, {"id", "wrap"}, {"kind", "CheckMenuItem"}},
                  {{"rid", line}, {"id", "line"}, {"kind", "PredefinedMenuItem"}},
                  {{"rid", zoom}, {"id", "zoom"}, {"kind", "MenuItem"}}}));
    // Found in a submenu, depth first; an unknown id is null.
    EXPECT_EQ(menu("get", {{"rid", top}, {"id", "zoom"}}), ok({{"rid", zoom}, {"id", "zoom"}, {"kind", "MenuItem"}}));
    // An unknown id answers null, not a failure.
    EXPECT_EQ(menu("get", {{"rid", top}, {"id", "absent"}}), ok(nullptr));

    EXPECT_EQ(menu("remove", {{"rid", view}, {"item", wrap}}), ok(nullptr));
    // Positions count after the removal of wrap: line is 0 and zoom is 1, so zoom is removed and
    // returned.
    EXPECT_EQ(menu("remove_at", {{"rid", view}, {"position", 1}}),
              ok({{"rid", zoom}, {"id", "zoom"}, {"kind", "MenuItem"}}));
    EXPECT_EQ(bar(), "open view[-]");
    EXPECT_EQ(menu("get", {{"rid", top}, {"id", "wrap"}}), ok(nullptr));
    // A removed item is free to go into another menu.
    EXPECT_EQ(menu("append", {{"rid", top}, {"items", {wrap, zoom}}}), ok(nullptr));
    // The two items go to the end of the top menu in the order given.
    EXPECT_EQ(bar(), "open view[-] wrap zoom");
}

TEST_F(MenuCommands, ItemsReadAndChangeTheirState) {
    // The accelerator is written loosely here and read back below in the grammar's own form.
    const auto item = make({{"kind", "MenuItem"}, {"id", "save"}, {"text", "Save"}, {"accelerator", "ctrl + s"}});
    const auto check = make({{"kind", "CheckMenuItem"}, {"id", "wrap"}, {"text", "Wrap"}, {"enabled", false}});
    const auto icon = make({{"kind", "IconMenuItem"}, {"id", "pic"}, {"text", "Picture"}, {"icon", image()}});
    const auto top = make({{"kind", "Menu"}, {"items", {item, check, icon}}});
    ASSERT_EQ(menu("set_as_window_menu", {{"rid", top}}), ok(nullptr));
    // Reread on each call so later checks see the changes the commands make; it dereferences
    // without a check, relying on the bar set just above.
    auto items = [] { return *sim::window_menu("main"); };
    EXPECT_EQ(items()[0].accelerator, "Ctrl+S");  // as the accelerator grammar writes it
    EXPECT_FALSE(items()[1].enabled);
    EXPECT_TRUE(items()[2].has_icon);

    // The cases run in order and each read depends on the set before it, e.g. is_checked is false
    // until set_checked runs.
    const std::tuple<std::string, Json, PageAnswer> cases[] = {
        {"text", {{"rid", item}}, ok("Save")},
        {"set_text", {{"rid", item}, {"text", "Save as"}}, ok(nullptr)},
        {"text", {{"rid", item}}, ok("Save as")},
        {"is_enabled", {{"rid", check}}, ok(false)},
        {"set_enabled", {{"rid", check}, {"enabled", true}}, ok(nullptr)},
        {"is_checked", {{"rid", check}}, ok(false)},
        {"set_checked", {{"rid", check}, {"checked", true}}, ok(nullptr)},
        {"is_checked", {{"rid", check}}, ok(true)},
        {"set_accelerator", {{"rid", item}, {"accelerator", nullptr}}, ok(nullptr)},
        {"set_icon", {{"rid", icon}, {"icon", nullptr}}, ok(nullptr)},
    };
    for (const auto& [command, args, expected] : cases) EXPECT_EQ(menu(command, args), expected) << command;
    EXPECT_EQ(items()[0].text, "Save as");
    // Setting a null accelerator removes it rather than failing.
    EXPECT_EQ(items()[0].accelerator, std::nullopt);
    EXPECT_TRUE(items()[1].enabled);
    EXPECT_TRUE(items()[1].checked);
    EXPECT_FALSE(items()[2].has_icon);
}

TEST_F(MenuCommands, APopupShowsAtTheSpotAndAPickReachesThePageAndRunsPredefinedItems) {
    const auto hello = make({{"kind", "MenuItem"}, {"id", "hello"}, {"text", "Hello"}, {"handler", "__CHANNEL__:7"}});
    const auto hide = make({{"kind", "PredefinedMenuItem"}, {"id", "hide"}, {"item", "Hide"}});
    const auto top = make({{"kind", "Menu"}, {"items", {hello, hide}}});
    // The point is given in the window's content pixels and read back unchanged below.
    ASSERT_EQ(menu("popup", {{"rid", top}, {"at", {{"x", 120}, {"y", 45}}}}), ok(nullptr));
    auto shown = sim::popup();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->window, "main");
    EXPECT_EQ(std::pair(shown->x, shown->y), std::pair(120, 45));
    EXPECT_EQ(layout(shown->items), "hello hide");
    // No text was given, so the item shows its predefined text.
    EXPECT_EQ(shown->items[1].text, "Hide");  // the predefined item's own text

    // Scripts already run are counted first, so only a script the pick injects is examined.
    const std::size_t from = sim::window("main")->scripts.size();
    ASSERT_TRUE(sim::click_popup_item("hello"));
    EXPECT_FALSE(sim::popup());  // a pick closes it
    auto scripts = sim::window("main")->scripts;
    ASSERT_GT(scripts.size(), from);
    EXPECT_NE(scripts.back().find("\"hello\""), std::string::npos) << scripts.back();

    // Opened again because the previous pick closed the pop-up.
    ASSERT_EQ(menu("popup", {{"rid", top}, {"at", {{"x", 1}, {"y", 2}}}}), ok(nullptr));
    ASSERT_TRUE(sim::click_popup_item("hide"));
    EXPECT_FALSE(sim::window("main")->visible);
    // After Hide the window is hidden, and a pop-up is refused with no menu shown.
    EXPECT_EQ(menu("popup", {{"rid", top}}), failed("the window `main` is hidden: a pop-up menu needs it shown"));
    EXPECT_FALSE(sim::popup());
}

TEST_F(MenuCommands, TheDefaultMenuAndTheOtherSystemsMenusAnswer) {
    // create_default takes no arguments; made reads its rid like any new object's.
    const auto top = made(menu("create_default", Json::object()));
    // Set as the app menu, it appears as the main window's bar in the simulator, its first menu
    // "File" led by Hide, its second holding two items.
    ASSERT_EQ(menu("set_as_app_menu", {{"rid", top}}), ok(nullptr));
    EXPECT_EQ((*sim::window_menu("main"))[0].text, "File");
    EXPECT_EQ((*sim::window_menu("main"))[0].submenu[0].text, "Hide");  // no Quit: a page cannot end the program
    EXPECT_EQ((*sim::window_menu("main"))[1].submenu.size(), 2u);
    const auto sub = make({{"kind", "Submenu"}, {"text", "Help"}});
    // Both commands accept a submenu and answer null; nothing of them is read back here.
    EXPECT_EQ(menu("set_as_help_menu_for_nsapp", {{"rid", sub}}), ok(nullptr));
    EXPECT_EQ(menu("set_as_windows_menu_for_nsapp", {{"rid", sub}}), ok(nullptr));
    // A window's menu bar is not a pop-up.
    EXPECT_EQ(menu("popup", {{"rid", top}}), failed("the menu is a window's menu bar"));
}

TEST_F(MenuCommands, FaultsOfArgumentsAndArrangements) {
    // item already sits in sub, so appending it to top fails as belonging to a menu.
    const auto item = make({{"kind", "MenuItem"}, {"id", "a"}, {"text", "A"}});
    const auto line = make({{"kind", "PredefinedMenuItem"}, {"id", "sep"}, {"item", "Separator"}});
    const auto sub = make({{"kind", "Submenu"}, {"id", "s"}, {"text", "S"}, {"items", {item}}});
    const auto top = make({{"kind", "Menu"}, {"id", "top"}});
    const auto pic = image();
    // Positions start at 0: inserting at 3 into an empty menu fails, as does removing at 1 from
    // sub's single item; the texts name the count held.
    const std::tuple<std::string, Json, std::string> cases[] = {
        {"new", Json::object(), missing("new", "kind")},
        {"new", {{"kind", "Toolbar"}},
         invalid("new", "kind", "unknown menu kind `Toolbar`, expected one of `Menu`, `Submenu`, `MenuItem`, "
                                "`CheckMenuItem`, `IconMenuItem`, `PredefinedMenuItem`")},
        {"new", {{"kind", "MenuItem"}}, missing("new", "text")},
        {"new", {{"kind", "PredefinedMenuItem"}, {"item", "Copy"}},
         invalid("new", "item", "unknown predefined menu item `Copy`, expected one of `Separator`, `Hide`, "
                                "`Maximize`, `Fullscreen`")},
        {"new", {{"kind", "PredefinedMenuItem"}, {"item", "Quit"}, {"text", "Open notes"}},
         "the predefined menu item `Quit` is not available to pages"},
        {"new", {{"kind", "MenuItem"}, {"text", "B"}, {"accelerator", "Ctrl+Nope"}},
         invalid("new", "accelerator", "invalid accelerator \"Ctrl+Nope\": unknown key or modifier \"Nope\"")},
        {"new", {{"kind", "MenuItem"}, {"text", "B"}, {"items", {item}}},
         invalid("new", "items", "only a menu or a submenu holds items")},
        {"append", {{"rid", top}, {"items", {item}}}, "the menu item `a` already belongs to a menu"},
        {"append", {{"rid", sub}, {"items", {sub}}}, "the submenu `s` cannot go into itself"},
        {"append", {{"rid", sub}, {"items", {top}}}, "the menu `top` is not an item: only a submenu goes into a menu"},
        {"append", {{"rid", top}, {"items", {line, line}}}, "the menu item `sep` already belongs to a menu"},
        {"append", {{"rid", top}, {"items", "a"}}, invalid("append", "items", "invalid type, expected a sequence of resource ids")},
        {"append", {{"rid", item}, {"items", Json::array()}}, fmt::format("resource id {} is not a menu or a submenu", item)},
        {"append", {{"rid", top}, {"items", {pic}}}, fmt::format("resource id {} is not a menu or a menu item", pic)},
        {"insert", {{"rid", top}, {"items", Json::array()}, {"position", 3}}, "no menu position 3 (the menu holds 0 items)"},
        {"remove", {{"rid", top}, {"item", item}}, "the menu item `a` is not in the menu `top`"},
        {"remove_at", {{"rid", sub}, {"position", 1}}, "no menu position 1 (the menu holds 1 items)"},
        {"text", {{"rid", top}}, fmt::format("resource id {} is not a menu item", top)},
        {"set_text", {{"rid", line}, {"text", "x"}}, "a separator has no text"},
        {"set_text", {{"rid", item}}, missing("set_text", "text")},
        {"set_enabled", {{"rid", item}, {"enabled", "yes"}}, invalid("set_enabled", "enabled", "invalid type: a string, expected a boolean")},
        {"is_checked", {{"rid", item}}, fmt::format("resource id {} is not a check menu item", item)},
        {"set_icon", {{"rid", item}, {"icon", pic}}, fmt::format("resource id {} is not an icon menu item", item)},
        {"set_accelerator", {{"rid", item}}, missing("set_accelerator", "accelerator")},
        {"popup", {{"rid", sub}}, fmt::format("resource id {} is not a menu", sub)},
        {"popup", {{"rid", top}, {"at", {1, 2}}}, invalid("popup", "at", "invalid type, expected a map with the numbers x and y")},
        {"set_as_window_menu", {{"rid", top}, {"label", "nowhere"}}, "the call is not granted for the window `nowhere`"},
        {"set_as_window_menu", {{"rid", top}, {"label", "capture"}}, "the call is not granted for the window `capture`"},
        {"set_as_help_menu_for_nsapp", {{"rid", top}}, fmt::format("resource id {} is not a submenu", top)},
        {"items", {{"rid", 999}}, "resource id 999 not found"},
    };
    // Every case must fail with exactly the text given.
    for (const auto& [command, args, text] : cases)
        EXPECT_EQ(menu(command, args), failed(text)) << command << " " << args.dump();
    // Nothing changed on a failure: the submenu still holds its one item.
    EXPECT_EQ(menu("items", {{"rid", sub}}), ok({{{"rid", item}, {"id", "a"}, {"kind", "MenuItem"}}}));
    // top is still empty, so even the {line, line} append kept nothing, not its first line either.
    EXPECT_EQ(menu("items", {{"rid", top}}), ok(Json::array()));
    // A closed id is gone; the item lives on in its menu.
    EXPECT_EQ(call("main", "plugin:resources|close", {{"rid", item}}), ok(nullptr));
    EXPECT_EQ(menu("text", {{"rid", item}}), failed(fmt::format("resource id {} not found", item)));
    EXPECT_EQ(menu("items", {{"rid", sub}}).value[0]["id"], "a");
}

// Coordinates that no pixel position holds are refused, never converted.
TEST_F(MenuCommands, APopupAtAPointBeyondAnyPixelIsRefused) {
    // The item's rid is made inline and placed straight into the new menu.
    const auto top = make({{"kind", "Menu"}, {"items", {make({{"kind", "MenuItem"}, {"id", "a"}, {"text", "A"}})}}});
    const std::string out_of_bounds =
        invalid("popup", "at", "invalid value, expected x and y between -2147483648 and 2147483647");
    // Each point is out of int32 range (2147483648 is one past the largest), and all are refused
    // rather than clamped.
    for (Json at : {Json{{"x", 1e300}, {"y", 0}}, Json{{"x", 0}, {"y", -1e300}}, Json{{"x", 2147483648.0}, {"y", 0}}})
        EXPECT_EQ(menu("popup", {{"rid", top}, {"at", at}}), failed(out_of_bounds)) << at.dump();
    // No refused call may leave a pop-up shown.
    EXPECT_FALSE(sim::popup());
    // The exact bounds are accepted; -2147483648 is written as -2147483647 - 1 because 2147483648
    // is no int literal.
    EXPECT_EQ(menu("popup", {{"rid", top}, {"at", {{"x", -2147483648.0}, {"y", 2147483647.0}}}}), ok(nullptr));
    EXPECT_EQ(std::pair(sim::popup()->x, sim::popup()->y), std::pair(-2147483647 - 1, 2147483647));
}

// Without a point the menu opens under the pointer, in the content's pixels.
TEST_F(MenuCommands, APopupWithoutAPointOpensUnderThePointer) {
    const auto top = make({{"kind", "Menu"}, {"items", {make({{"kind", "MenuItem"}, {"id", "a"}, {"text", "A"}})}}});
    auto main = sim::window("main");
    // A window at the origin could not tell window pixels from screen pixels, so the test needs an
    // offset one.
    ASSERT_TRUE(main && (main->x != 0 || main->y != 0));
    // The pointer is placed at screen (x+30, y+40), which is (30, 40) in the window's content.
    sim::set_cursor_position(main->x + 30, main->y + 40);
    ASSERT_EQ(menu("popup", {{"rid", top}}), ok(nullptr));
    EXPECT_EQ(std::pair(sim::popup()->x, sim::popup()->y), std::pair(30, 40));
}

// The window keeps the bar a page set: closing the ids lets go of the
// page's hold only, and the items still run their handlers and actions.
TEST_F(MenuCommands, AMenuBarWhoseIdsWereClosedKeepsWorking) {
    const auto hello = make({{"kind", "MenuItem"}, {"id", "hello"}, {"text", "Hello"}, {"handler", "__CHANNEL__:7"}});
    const auto hide = make({{"kind", "PredefinedMenuItem"}, {"id", "hide"}, {"item", "Hide"}});
    const auto sub = make({{"kind", "Submenu"}, {"id", "file"}, {"text", "File"}, {"items", {hello, hide}}});
    const auto top = make({{"kind", "Menu"}, {"items", {sub}}});
    ASSERT_EQ(menu("set_as_window_menu", {{"rid", top}}), ok(nullptr));
    // Each rid is closed after the bar is set, and every close answers null.
    for (auto rid : {hello, hide, sub, top}) EXPECT_EQ(call("main", "plugin:resources|close", {{"rid", rid}}), ok(nullptr));
    EXPECT_EQ(bar(), "file[hello hide]");
    const std::size_t from = sim::window("main")->scripts.size();
    // The item still injects its script, the one that names "hello", with its rid closed.
    ASSERT_TRUE(sim::click_window_menu_item("main", "hello"));
    auto scripts = sim::window("main")->scripts;
    ASSERT_GT(scripts.size(), from);
    EXPECT_NE(scripts.back().find("\"hello\""), std::string::npos) << scripts.back();
    // The predefined Hide still runs and hides the window.
    ASSERT_TRUE(sim::click_window_menu_item("main", "hide"));
    EXPECT_FALSE(sim::window("main")->visible);
}

}  // namespace
