// The tray group as the main window's page calls it: tray icons made with
// their icon, menu, tooltip and title, found and removed by id and changed
// afterwards, each effect read back from the headless notification area.
#include "page_calls.h"
#include "src/tray.h"

namespace {

using namespace quillo::testing;
using platform::Json;

class TrayCommands : public PageCalls {
protected:
    static std::uint32_t rid_of(const PageAnswer& answer) {
        EXPECT_TRUE(answer.ok && answer.value.contains("rid")) << answer.value.dump();
        return answer.ok && answer.value.contains("rid") ? answer.value["rid"].get<std::uint32_t>() : 0;
    }
    static PageAnswer tray(std::string_view command, Json args) {
        return call("main", "plugin:tray|" + std::string(command), args);
    }
    static std::uint32_t item(const std::string& id, const std::string& kind = "MenuItem") {
        return rid_of(call("main", "plugin:menu|new", {{"kind", kind}, {"id", id}, {"text", id}}));
    }
    static std::uint32_t menu_of(std::vector<std::uint32_t> items) {
        return rid_of(call("main", "plugin:menu|new", {{"kind", "Menu"}, {"items", items}}));
    }
    static std::uint32_t image(std::uint8_t red) {
        auto answer = call("main", "plugin:image|new", {{"rgba", {red, 0, 0, 255}}, {"width", 1}, {"height", 1}});
        return answer.ok ? answer.value.get<std::uint32_t>() : 0;
    }
    static std::vector<std::string> menu_ids(const sim::TrayInfo& t) {
        std::vector<std::string> out;
        for (const auto& i : t.menu) out.push_back(i.id);
        return out;
    }
};

TEST_F(TrayCommands, ATrayIsMadeWithItsIconMenuTooltipAndTitle) {
    const auto open = item("open"), mute = item("mute", "CheckMenuItem");
    const auto menu = menu_of({open, mute});
    const auto made = tray("new", {{"id", "notes"}, {"icon", image(200)}, {"menu", menu}, {"tooltip", "Notes"},
                                   {"title", "3 new"}, {"menuOnLeftClick", false}});
    ASSERT_EQ(made, ok({{"rid", rid_of(made)}, {"id", "notes"}}));
    auto t = sim::tray("notes");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->tooltip, "Notes");
    EXPECT_EQ(t->title, "3 new");
    ASSERT_TRUE(t->icon);
    EXPECT_EQ(t->icon->rgba, (std::vector<std::uint8_t>{200, 0, 0, 255}));
    EXPECT_FALSE(t->menu_on_left_click);
    EXPECT_EQ(menu_ids(*t), (std::vector<std::string>{"open", "mute"}));
    // The menu stays live: an item appended later is in the tray's menu, and
    // a click on a check item toggles it.
    ASSERT_EQ(call("main", "plugin:menu|append", {{"rid", menu}, {"items", {item("quit")}}}), ok(nullptr));
    EXPECT_EQ(menu_ids(*sim::tray("notes")), (std::vector<std::string>{"open", "mute", "quit"}));
    ASSERT_TRUE(sim::click_tray_item("notes", "mute"));
    EXPECT_EQ(call("main", "plugin:menu|is_checked", {{"rid", mute}}), ok(true));
}

TEST_F(TrayCommands, ATrayChangesAfterItIsMade) {
    const auto rid = rid_of(tray("new", {{"id", "t"}}));
    const auto menu = menu_of({item("a")});
    const std::pair<std::string, Json> changes[] = {
        {"set_tooltip", {{"rid", rid}, {"tooltip", "Tip"}}},
        {"set_title", {{"rid", rid}, {"title", "Title"}}},
        {"set_icon", {{"rid", rid}, {"icon", image(10)}}},
        {"set_menu", {{"rid", rid}, {"menu", menu}}},
        {"set_visible", {{"rid", rid}, {"visible", false}}},
        {"set_show_menu_on_left_click", {{"rid", rid}, {"onLeft", false}}},
        {"set_temp_dir_path", {{"rid", rid}, {"path", (home_ / "icons").string()}}},
        {"set_icon_as_template", {{"rid", rid}, {"asTemplate", true}}},
    };
    for (const auto& [command, args] : changes) EXPECT_EQ(tray(command, args), ok(nullptr)) << command;
    auto t = *sim::tray("t");
    EXPECT_EQ(t.tooltip, "Tip");
    EXPECT_EQ(t.title, "Title");
    EXPECT_EQ(t.icon->rgba[0], 10);
    EXPECT_EQ(menu_ids(t), std::vector<std::string>{"a"});
    EXPECT_FALSE(t.visible);
    EXPECT_FALSE(t.menu_on_left_click);
    EXPECT_EQ(t.icon_folder, (home_ / "icons").string());

    EXPECT_EQ(tray("set_icon_with_as_template", {{"rid", rid}, {"icon", image(20)}, {"asTemplate", true}}), ok(nullptr));
    EXPECT_EQ(sim::tray("t")->icon->rgba[0], 20);
    // Null takes each away.
    for (const auto& key : {"tooltip", "title", "icon", "menu"})
        EXPECT_EQ(tray(std::string("set_") + key, {{"rid", rid}, {key, nullptr}}), ok(nullptr)) << key;
    t = *sim::tray("t");
    EXPECT_EQ(t.tooltip, std::nullopt);
    EXPECT_EQ(t.title, std::nullopt);
    EXPECT_FALSE(t.icon);
    EXPECT_TRUE(t.menu.empty());
}

TEST_F(TrayCommands, TraysAreFoundAndRemovedByIdAndARemovedTrayFails) {
    const auto menu = menu_of({item("a")});
    const auto rid = rid_of(tray("new", {{"id", "t"}, {"menu", menu}}));
    EXPECT_EQ(tray("get_by_id", {{"id", "t"}}), ok(rid));  // the same object, the same id
    EXPECT_EQ(tray("get_by_id", {{"id", "other"}}), ok(nullptr));
    // A menu shows in one tray at a time.
    EXPECT_EQ(tray("new", {{"id", "u"}, {"menu", menu}}), failed("the menu is a tray icon's menu"));
    EXPECT_FALSE(sim::tray("u"));

    EXPECT_EQ(tray("remove_by_id", {{"id", "t"}}), ok(nullptr));
    EXPECT_FALSE(sim::tray("t"));
    EXPECT_EQ(tray("get_by_id", {{"id", "t"}}), ok(nullptr));
    EXPECT_EQ(tray("set_tooltip", {{"rid", rid}, {"tooltip", "x"}}), failed("the tray icon `t` was removed"));
    EXPECT_EQ(tray("remove_by_id", {{"id", "t"}}), failed("no tray icon with the id `t`"));
    // Its menu is free again, and so is its id.
    EXPECT_TRUE(tray("new", {{"id", "t"}, {"menu", menu}}).ok);
    EXPECT_EQ(menu_ids(*sim::tray("t")), std::vector<std::string>{"a"});
}

TEST_F(TrayCommands, ArgumentFaultsAndObjectsOfTheWrongKind) {
    const auto rid = rid_of(tray("new", {{"id", "t"}}));
    const auto bar = menu_of({});
    ASSERT_EQ(call("main", "plugin:menu|set_as_window_menu", {{"rid", bar}}), ok(nullptr));
    const auto pic = image(1);
    const auto sub = rid_of(call("main", "plugin:menu|new", {{"kind", "Submenu"}, {"text", "S"}}));
    const std::tuple<std::string, Json, std::string> cases[] = {
        {"new", {{"id", "t"}}, "a tray icon with the id `t` already exists"},
        {"new", {{"id", 5}}, invalid("new", "id", "invalid type: an integer, expected a string")},
        {"new", {{"menu", bar}}, "the menu is a window's menu bar"},
        {"new", {{"menu", sub}}, fmt::format("resource id {} is not a menu", sub)},
        {"new", {{"icon", sub}}, fmt::format("resource id {} is not an image", sub)},
        {"set_menu", {{"rid", rid}}, missing("set_menu", "menu")},
        {"set_menu", {{"rid", pic}, {"menu", nullptr}}, fmt::format("resource id {} is not a tray icon", pic)},
        {"set_visible", {{"rid", rid}}, missing("set_visible", "visible")},
        {"set_tooltip", {{"rid", rid}, {"tooltip", 1}}, invalid("set_tooltip", "tooltip", "invalid type: an integer, expected a string")},
        {"set_icon_as_template", {{"rid", rid}}, missing("set_icon_as_template", "asTemplate")},
        {"get_by_id", Json::object(), missing("get_by_id", "id")},
        {"set_title", {{"rid", 999}, {"title", "x"}}, "resource id 999 not found"},
    };
    for (const auto& [command, args, text] : cases)
        EXPECT_EQ(tray(command, args), failed(text)) << command << " " << args.dump();
    EXPECT_EQ(sim::trays().size(), 2u);  // the shell's own and "t": no failed call made one
}

// The shell's own tray icon keeps its id: no page can stand in for it,
// nor hang a menu of its own under it.
TEST_F(TrayCommands, TheShellsTrayIdIsNotAPages) {
    const std::string shell_id(quillo::TRAY_ID);
    auto before = sim::tray(shell_id);
    ASSERT_TRUE(before);
    EXPECT_EQ(tray("new", {{"id", shell_id}, {"tooltip", before->tooltip.value_or("")}}),
              failed(fmt::format("the tray icon id `{}` belongs to the application", shell_id)));
    EXPECT_EQ(sim::trays().size(), 1u);
    EXPECT_EQ(tray("get_by_id", {{"id", shell_id}}), ok(nullptr));
    EXPECT_EQ(tray("remove_by_id", {{"id", shell_id}}), failed(fmt::format("no tray icon with the id `{}`", shell_id)));
    EXPECT_TRUE(sim::tray(shell_id));
}

// What a page made lives as long as the page: after the next page loads,
// its ids are gone, its tray icon has left the notification area and its
// menu bar its window, and the new page starts afresh.
TEST_F(TrayCommands, APagesObjectsGoWithThePage) {
    const auto pic = image(1);
    const auto tray_rid = rid_of(tray("new", {{"id", "notes"}, {"icon", pic}, {"menu", menu_of({item("open")})}}));
    const auto bar = menu_of({rid_of(call("main", "plugin:menu|new", {{"kind", "Submenu"}, {"text", "File"}, {"items", {item("a")}}}))});
    ASSERT_EQ(call("main", "plugin:menu|set_as_window_menu", {{"rid", bar}}), ok(nullptr));
    ASSERT_TRUE(sim::tray("notes") && sim::window_menu("main"));
    for (int load = 0; load < 2; ++load) {
        ASSERT_TRUE(sim::reload_page("main"));
        ASSERT_TRUE(sim::wait_idle());
        for (auto rid : {pic, tray_rid, bar})
            EXPECT_EQ(call("main", "plugin:image|size", {{"rid", rid}}), failed(fmt::format("resource id {} not found", rid)));
        EXPECT_FALSE(sim::tray("notes"));
        EXPECT_FALSE(sim::window_menu("main"));
        EXPECT_EQ(tray("get_by_id", {{"id", "notes"}}), ok(nullptr));
        // The id is free again, and the new page's objects are its own.
        EXPECT_EQ(rid_of(tray("new", {{"id", "notes"}})), 1u);
        EXPECT_TRUE(sim::tray("notes"));
    }
    EXPECT_EQ(sim::trays().size(), 2u);  // the shell's and the last page's
}

}  // namespace
