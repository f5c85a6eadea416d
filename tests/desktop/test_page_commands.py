"""Native commands called by the fixture's own pages in the real engine,
each checked from outside: a tray icon with a menu that the page builds (read
and clicked through the tray host), its window's size, position, monitors and
scale factor (read from the X server), its web view below a menu bar, the
drag region of a page-drawn title bar, and the quick-capture page hiding its
own window."""

import json
import os
import sys
import textwrap
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from fixture import Fixture  # noqa: E402
from harness import Desktop, run, wait_until  # noqa: E402

BRIDGE = "__SHELL_BRIDGE__"
MAIN_TITLE = "Quillo"
CAPTURE_TITLE = "Quick capture"
SHELL_TRAY = "velmo"
PAGE_TRAY = "page-tray"
POPUP_AT = (30, 40)
POPUP_NAME = "quillo"  # a pop-up menu's window bears the program's name

# Builds a tray icon with a menu and reads its window's placement. Every
# call's outcome is reported, failures as text.
MAIN_PAGE = textwrap.dedent("""
    <script>
    var bridge = window['%(bridge)s'];
    function call(cmd, args) { return bridge.invoke(cmd, args || {}); }
    // Resolves once the fixture answers "go" at the path.
    function waitFor(path) {
      return fetch(path).then(function (r) { return r.text(); }).then(function (answer) {
        if (answer === 'go') return;
        return new Promise(function (done) { setTimeout(done, 100); }).then(function () { return waitFor(path); });
      });
    }
    function item(args) { return call('plugin:menu|new', args).then(function (made) { return made.rid; }); }
    var picked = '__CHANNEL__:' + bridge.transformCallback(function (m) { fixtureReport('picked', m); });
    var pixels = [];
    for (var i = 0; i < 16 * 16; i++) pixels.push(30, 120, 220, 255);
    Promise.all([
      call('plugin:image|new', {rgba: pixels, width: 16, height: 16}),
      item({kind: 'MenuItem', id: 'open', text: 'Open notes', handler: picked}),
      item({kind: 'CheckMenuItem', id: 'mute', text: 'Mute', checked: true}),
      item({kind: 'PredefinedMenuItem', item: 'Separator'}),
      item({kind: 'MenuItem', id: 'later', text: 'Later', enabled: false})
    ]).then(function (made) {
      return call('plugin:menu|new', {kind: 'Menu', items: made.slice(1)}).then(function (menu) {
        return call('plugin:tray|new', {id: '%(tray)s', icon: made[0], menu: menu.rid, tooltip: 'Page tray'});
      });
    }).then(function () {
      fixtureReport('tray-made', {});
      return waitFor('/read-window');
    }).then(function () {
      return Promise.all(['inner_size', 'inner_position', 'outer_position', 'scale_factor', 'current_monitor',
                          'available_monitors'].map(function (c) { return call('plugin:window|' + c); }));
    }).then(function (facts) {
      fixtureReport('built', {innerSize: facts[0], innerPosition: facts[1], outerPosition: facts[2],
                              scaleFactor: facts[3], currentMonitor: facts[4], monitors: facts[5]});
      return waitFor('/popup');
    }).then(function () {
      return item({kind: 'MenuItem', id: 'pop', text: 'Popped'}).then(function (pop) {
        return call('plugin:menu|new', {kind: 'Menu', items: [pop]});
      }).then(function (menu) { return call('plugin:menu|popup', {rid: menu.rid, at: {x: %(px)d, y: %(py)d}}); });
    }).then(function () {
      fixtureReport('popped', {});
      return waitFor('/menu-bar');
    }).then(function () {
      // The menu bar takes its height from the page's.
      var before = window.innerHeight;
      var resized = new Promise(function (done) { window.addEventListener('resize', done, {once: true}); });
      return call('plugin:menu|create_default').then(function (menu) {
        return call('plugin:menu|set_as_window_menu', {rid: menu.rid});
      }).then(function () { return resized; }).then(function () {
        return Promise.all(['plugin:webview|webview_position', 'plugin:webview|webview_size',
                            'plugin:window|inner_size'].map(function (c) { return call(c); }));
      }).then(function (placed) {
        fixtureReport('menu-bar', {before: before, after: window.innerHeight, width: window.innerWidth,
                                   webviewPosition: placed[0], webviewSize: placed[1], innerSize: placed[2]});
      });
    }).catch(function (e) { fixtureReport('failed', {error: String(e)}); });
    </script>
    <h1>Velmo</h1>
""") % {"bridge": BRIDGE, "tray": PAGE_TRAY, "px": POPUP_AT[0], "py": POPUP_AT[1]}

# Asks the fixture whether to hide, and hides its own window when told.
CAPTURE_PAGE = textwrap.dedent("""
    <script>
    var bridge = window['%(bridge)s'];
    function poll() {
      fetch('/capture-hide').then(function (r) { return r.text(); }).then(function (answer) {
        if (answer !== 'hide') return setTimeout(poll, 100);
        bridge.invoke('plugin:window|hide').then(function (v) { fixtureReport('hidden', {ok: v}); },
                                                 function (e) { fixtureReport('hidden', {error: String(e)}); });
      });
    }
    poll();
    </script>
    <h1>Quick capture</h1>
""") % {"bridge": BRIDGE}


DRAG_REGION_ATTRIBUTE = "data-drag-region"

# A page-drawn title bar (a drag region) above an unmarked panel. The page
# reports each press it sees, each answer to a bridge call (through the
# callback registry, whose callbacks it wraps), and any console error or
# unhandled rejection.
DRAG_PAGE = textwrap.dedent("""
    <style>body { margin: 0 } div { position: fixed; left: 0; width: 100%%; height: 80px }</style>
    <div id="bar" %(attribute)s style="top: 0; background: #36c"></div>
    <div id="panel" style="top: 120px; background: #c63"></div>
    <script>
    document.addEventListener('mousedown', function (e) {
      fixtureReport('pressed', {target: e.target.id, detail: e.detail});
    });
    // Every answer that reaches a callback of the bridge's registry.
    var callbacks = window['%(bridge)s'].callbacks, set = callbacks.set;
    callbacks.set = function (id, callback) {
      return set.call(this, id, function (data) {
        fixtureReport('answered', {answer: data === undefined ? null : data});
        return callback(data);
      });
    };
    var shown = console.error.bind(console);
    console.error = function () {
      fixtureReport('console-error', {text: Array.prototype.join.call(arguments, ' ')});
      shown.apply(null, arguments);
    };
    window.addEventListener('unhandledrejection', function (e) {
      fixtureReport('console-error', {text: String(e.reason)});
    });
    </script>
""") % {"attribute": DRAG_REGION_ATTRIBUTE, "bridge": BRIDGE}
MAXIMIZED = ("_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ")


def screen_size():
    out = run(["xdpyinfo"]).stdout
    for line in out.splitlines():
        if "dimensions:" in line:
            width, height = line.split()[1].split("x")
            return int(width), int(height)
    raise AssertionError("no screen size in xdpyinfo")


class PageCommands(unittest.TestCase):
    def test_page_builds_a_tray_and_reads_its_window(self):
        with Desktop() as desktop, Fixture() as web:
            web.add_page("/", MAIN_PAGE)
            read, popup, bar = [], [], []
            web.add_handler("/menu-bar", lambda request: (200, {"Content-Type": "text/plain"}, b"go" if bar else b"wait"))
            web.add_handler("/popup", lambda request: (200, {"Content-Type": "text/plain"}, b"go" if popup else b"wait"))
            web.add_handler("/read-window", lambda request: (200, {"Content-Type": "text/plain"},
                                                             b"go" if read else b"wait"))
            app = desktop.start()
            main = desktop.wait_window(MAIN_TITLE, pid=app.pid)
            web.wait_for("tray-made", path="/", timeout=60)

            item = desktop.tray.wait_item(PAGE_TRAY)
            self.assertEqual(desktop.tray.property(item, "Title"), "Page tray")
            entries = desktop.tray.menu(item)
            self.assertEqual([(e["label"], e["type"], e["enabled"]) for e in entries],
                             [("Open notes", "standard", True), ("Mute", "standard", True),
                              ("", "separator", True), ("Later", "standard", False)])
            self.assertEqual((entries[1]["toggle"], entries[1]["checked"]), ("checkmark", True))
            icon = os.path.join(desktop.tray.property(item, "IconThemePath"),
                                desktop.tray.property(item, "IconName") + ".png")
            self.assertTrue(os.path.isfile(icon), icon)
            # A pick in the panel reaches the page's handler with the item's id.
            desktop.tray.click(item, "Open notes")
            self.assertEqual(web.wait_for("picked", path="/", timeout=30)["data"]["message"], "open")

            # The window manager has placed the window once its frame is known.
            wait_until(lambda: "_NET_FRAME_EXTENTS" in desktop.x_property(main, "_NET_FRAME_EXTENTS")
                       and "not found" not in desktop.x_property(main, "_NET_FRAME_EXTENTS"), 30, "a framed window")
            x, y, width, height = desktop.geometry(main)
            read.append(True)
            data = web.wait_for("built", path="/", timeout=60)["data"]
            self.assertNotIn("error", data)
            self.assertEqual(data["innerSize"], {"width": width, "height": height})
            self.assertEqual(data["innerPosition"], {"x": x, "y": y})
            outer = data["outerPosition"]
            self.assertTrue(outer["x"] <= x and outer["y"] <= y, (outer, x, y))
            self.assertEqual(data["scaleFactor"], 1)
            screen_width, screen_height = screen_size()
            self.assertEqual(len(data["monitors"]), 1, data["monitors"])
            monitor = data["monitors"][0]
            self.assertEqual(monitor["size"], {"width": screen_width, "height": screen_height})
            self.assertEqual(monitor["position"], {"x": 0, "y": 0})
            self.assertEqual(monitor["scaleFactor"], 1)
            self.assertEqual(data["currentMonitor"], monitor)

            # The pop-up menu opens with its corner at the point of the content.
            popup.append(True)
            web.wait_for("popped", path="/", timeout=60)
            spot = (x + POPUP_AT[0], y + POPUP_AT[1])
            wait_until(lambda: spot in [desktop.geometry(w)[:2] for w in desktop.windows(POPUP_NAME, pid=app.pid)],
                       30, f"a pop-up menu at {spot}")

            # A window menu bar shows above the page: the web view sits below
            # it, as tall as the page's view (scale 1: CSS pixels are physical).
            bar.append(True)
            heights = web.wait_for("menu-bar", path="/", timeout=60)["data"]
            self.assertLess(heights["after"], heights["before"])
            self.assertEqual(heights["webviewSize"], {"width": heights["width"], "height": heights["after"]})
            inner = heights["innerSize"]
            self.assertEqual(heights["webviewPosition"], {"x": 0, "y": inner["height"] - heights["after"]})
            self.assertGreater(heights["webviewPosition"]["y"], 0)
            self.assertEqual([r for r in web.reports if r["event"] == "failed"], [])

    def test_drag_region_toggles_maximize_and_asks_to_drag(self):
        with Desktop() as desktop, Fixture() as web:
            web.add_page("/", DRAG_PAGE)
            app = desktop.start()
            main = desktop.wait_window(MAIN_TITLE, pid=app.pid)
            web.wait_for("loaded", path="/", timeout=60)
            wait_until(lambda: "not found" not in desktop.x_property(main, "_NET_FRAME_EXTENTS"), 30, "a framed window")

            def maximized():
                state = desktop.x_property(main, "_NET_WM_STATE")
                return all(s in state for s in MAXIMIZED)

            def press(y, clicks):
                x, top = desktop.geometry(main)[:2]
                run(["xdotool", "mousemove", "--sync", str(x + 200), str(top + y)])
                run(["xdotool", "click", "--repeat", str(clicks), "--delay", "80", "1"])

            def asked(after):
                return sorted(json.dumps(r["data"]["answer"]) for r in web.reports[after:] if r["event"] == "answered")

            refused = json.dumps("Command plugin:window|start_dragging not allowed by ACL")

            self.assertFalse(maximized())
            # An unmarked element: presses there ask for nothing. The marked
            # press after them shows they were all handled.
            start = len(web.reports)
            press(150, 2)
            press(40, 1)

            def presses():
                return sorted((r["data"]["target"], r["data"]["detail"]) for r in web.reports[start:]
                              if r["event"] == "pressed")
            wait_until(lambda: len(presses()) == 3 and asked(start), 30, "three presses and an answer")
            self.assertEqual(presses(), [("bar", 1), ("panel", 1), ("panel", 2)])
            self.assertEqual(asked(start), [refused])
            self.assertFalse(maximized())

            # A double click on the bar maximizes the window, another restores
            # it (quick clicks in a row count on: each even one toggles).
            for on in (True, False):
                start = len(web.reports)
                press(40, 2)
                wait_until(lambda: maximized() == on, 30, f"maximized {on}")
                wait_until(lambda: len(asked(start)) == 2, 30, "both presses answered")
                self.assertEqual(asked(start), sorted([refused, "null"]))
            # The refused drags reached no console.
            self.assertEqual([r for r in web.reports if r["event"] == "console-error"], [])
            self.assertTrue(app.running, app.stderr())

    def test_capture_page_hides_its_window(self):
        hide = []
        with Desktop() as desktop, Fixture() as web:
            web.add_page("/capture", CAPTURE_PAGE, title="Velmo capture")
            web.add_handler("/capture-hide", lambda request: (200, {"Content-Type": "text/plain"},
                                                              b"hide" if hide else b"wait"))
            app = desktop.start()
            desktop.wait_window(MAIN_TITLE, pid=app.pid)
            shell = desktop.tray.wait_item(SHELL_TRAY)
            # "New note", with the capture shortcut when it is registered.
            label = next(e["label"] for e in desktop.tray.menu(shell) if e["label"].startswith("New note"))
            desktop.tray.click(shell, label)
            desktop.wait_window(CAPTURE_TITLE, pid=app.pid, timeout=60)
            hide.append(True)
            self.assertEqual(web.wait_for("hidden", path="/capture", timeout=60)["data"], {"ok": None})
            desktop.wait_window_gone(CAPTURE_TITLE, pid=app.pid)
            self.assertTrue(app.running, app.stderr())


if __name__ == "__main__":
    unittest.main()
