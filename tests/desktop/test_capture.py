"""The quick-capture window and its system-wide shortcut on the real desktop:
the GTK build under Xvfb against the fixture web application. Keys are real
key events from xdotool; the tray label is read over D-Bus as a panel reads
it; another program holding the shortcut is a second X client with a key
grab of its own."""

import json
import os
import subprocess
import sys
import textwrap
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from fixture import Fixture  # noqa: E402
from harness import Desktop, distinct_colours, run, wait_until  # noqa: E402

IDENTIFIER = "app.torvane.desktop"
MAIN_TITLE = "Quillo"
CAPTURE_TITLE = "Quick capture"
CAPTURE_INNER_SIZE = (560, 400)
TRAY_ID = "velmo"
DEFAULT_SHORTCUT = "CommandOrControl+Shift+Space"
DEFAULT_KEYS = "ctrl+shift+space"
TAKEN_LINE = ("[capture] could not register CommandOrControl+Shift+Space: "
              "Ctrl+Shift+Space is already taken by another program")

# The capture page leaves for /notes after the first time it is shown, so the
# next showing finds it elsewhere; every page reports its history length.
CAPTURE_PAGE = textwrap.dedent("""
    <h1>Quick capture</h1><textarea autofocus></textarea>
    <script>
      window.addEventListener('load', function () { fixtureReport('history', {length: history.length}); });
      window.addEventListener('velmo:capture-shown', function () {
        if (sessionStorage.getItem('left')) return;
        sessionStorage.setItem('left', '1');
        setTimeout(function () { location.href = '/notes'; }, 2000);
      });
      // Every listener of the page is in place (the report script's too).
      fixtureReport('listening');
    </script>
""")
NOTES_PAGE = """<h1>Notes</h1>
<script>window.addEventListener('load', function () { fixtureReport('history', {length: history.length}); });</script>
"""

# A second X client that grabs Ctrl+Shift+Space on the root window, as
# another program holding the shortcut would, until its standard input closes.
HOLDER = textwrap.dedent("""
    import ctypes, ctypes.util, sys
    x = ctypes.CDLL(ctypes.util.find_library("X11"))
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int,
                           ctypes.c_int, ctypes.c_int]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    dpy = x.XOpenDisplay(None)
    space = x.XKeysymToKeycode(dpy, 0x20)
    ShiftMask, ControlMask, GrabModeAsync = 1, 4, 1
    x.XGrabKey(dpy, space, ShiftMask | ControlMask, x.XDefaultRootWindow(dpy), 1, GrabModeAsync, GrabModeAsync)
    x.XSync(dpy, 0)
    print("held", flush=True)
    sys.stdin.read()
""")

# A second X client that tries to grab Ctrl+Shift+Space (with and without
# Num Lock) on the root window and prints "taken" when the server refuses
# because another client holds the grab, "free" otherwise (releasing it).
GRAB_PROBE = textwrap.dedent("""
    import ctypes, ctypes.util
    x = ctypes.CDLL(ctypes.util.find_library("X11"))
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int,
                           ctypes.c_int, ctypes.c_int]
    x.XUngrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    refused = []
    HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
    handler = HANDLER(lambda dpy, event: refused.append(1) or 0)
    x.XSetErrorHandler(handler)
    dpy = x.XOpenDisplay(None)
    root = x.XDefaultRootWindow(dpy)
    space = x.XKeysymToKeycode(dpy, 0x20)
    ShiftMask, ControlMask, Mod2Mask, GrabModeAsync = 1, 4, 16, 1
    for mods in (ShiftMask | ControlMask, ShiftMask | ControlMask | Mod2Mask):
        x.XGrabKey(dpy, space, mods, root, 1, GrabModeAsync, GrabModeAsync)
        x.XSync(dpy, 0)
        x.XUngrabKey(dpy, space, mods, root)
        x.XSync(dpy, 0)
    print("taken" if len(refused) == 2 else "free", flush=True)
""")


def default_shortcut_grabbed(env):
    return run([sys.executable, "-c", GRAB_PROBE], env=env).stdout.strip() == "taken"


# Motif window-manager hints: the flag that says functions are given, and the
# function bits.
MWM_HINTS_FUNCTIONS = 1
MWM_FUNC_ALL, MWM_FUNC_RESIZE, MWM_FUNC_MINIMIZE, MWM_FUNC_MAXIMIZE, MWM_FUNC_CLOSE = 1, 2, 8, 16, 32


def motif_hints(prop):
    """The numbers of an xprop line "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 1, 36, ..."."""
    return [int(v, 0) for v in prop.split("=", 1)[1].replace(",", " ").split()] if "=" in prop else [0, 0]


def screen_size():
    out = run(["xwininfo", "-root"]).stdout
    values = dict(line.strip().partition(":")[::2] for line in out.splitlines() if ":" in line)
    return int(values["Width"]), int(values["Height"])


def frame_of(window):
    """The window manager's frame around a client window (its top-level
    ancestor below the root)."""
    current = window
    while True:
        out = run(["xwininfo", "-tree", "-id", str(current)]).stdout
        parent = next(line for line in out.splitlines() if "Parent window id:" in line)
        parent_id = int(parent.split(":")[1].split()[0], 16)
        if "(the root window)" in parent:
            return current
        current = parent_id


def stacking_order():
    out = run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"]).stdout
    return [int(w, 16) for w in out.split("#", 1)[1].replace(",", " ").split()] if "#" in out else []


def numlock_on():
    out = run(["xset", "q"]).stdout
    return "Num Lock:    on" in out


def key(keys):
    # No --clearmodifiers: it would also release a locked Num Lock.
    run(["xdotool", "key", keys])


class CaptureOnTheDesktop(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop().__enter__()
        self.addCleanup(self.desktop.__exit__, None, None, None)
        self.web = Fixture().__enter__()
        self.addCleanup(self.web.__exit__, None, None, None)
        self.web.add_page("/capture", CAPTURE_PAGE, title="Velmo capture")
        self.web.add_page("/notes", NOTES_PAGE, title="Velmo notes")

    def write_settings(self, settings):
        folder = os.path.join(self.desktop.home, ".config", IDENTIFIER)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "settings.json"), "w", encoding="utf-8") as f:
            json.dump(settings, f)

    def start(self):
        app = self.desktop.start()
        self.main = self.desktop.wait_window(MAIN_TITLE, pid=app.pid)
        # Both pages load at start; the capture window stays hidden.
        self.web.wait_for("loaded", path="/")
        self.web.wait_for("loaded", path="/capture")
        # The capture page listens before any key is pressed.
        self.web.wait_for("listening", path="/capture")
        self.assertEqual(self.desktop.windows(CAPTURE_TITLE, pid=app.pid), [])
        self.item = self.desktop.tray.wait_item(TRAY_ID)
        return app

    def wait_default_shortcut_grabbed(self):
        # The program's grab is in place before the keys are pressed: another
        # client's grab of the same keys is refused.
        wait_until(lambda: default_shortcut_grabbed(self.desktop.env), 60, "the shortcut grabbed", interval=0.5)

    def new_note_label(self):
        menu = self.desktop.tray.menu(self.item)
        return menu[0]["label"]

    def press_until_shown(self, app, keys):
        key(keys)
        return self.desktop.wait_window(CAPTURE_TITLE, pid=app.pid, timeout=60)

    def test_default_shortcut_toggles_the_capture_window(self):
        app = self.start()
        self.assertEqual(self.new_note_label(), "New note (Ctrl+Shift+Space)")
        self.assertNotIn("[capture]", app.stderr())
        self.wait_default_shortcut_grabbed()

        # First press: shown at its size, centred, above the main window,
        # focused, and its page told with a plain event.
        reports = len(self.web.reports)
        window = self.press_until_shown(app, DEFAULT_KEYS)
        x, y, width, height = self.desktop.geometry(window)
        self.assertEqual((width, height), CAPTURE_INNER_SIZE)
        screen_w, screen_h = screen_size()
        self.assertLessEqual(abs(x + width / 2 - screen_w / 2), 20)
        # The title bar sits above the content, so the content is a little low.
        self.assertLessEqual(abs(y + height / 2 - screen_h / 2), 40)
        state = self.desktop.x_property(window, "_NET_WM_STATE")
        self.assertIn("_NET_WM_STATE_ABOVE", state)
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", state)
        # Not resizable, minimizable or maximizable: the window asks the
        # window manager to offer none of them (openbox drops resizing and
        # maximizing from its actions but keeps its own minimize button).
        flags, functions = motif_hints(self.desktop.x_property(window, "_MOTIF_WM_HINTS"))[:2]
        self.assertTrue(flags & MWM_HINTS_FUNCTIONS)
        self.assertFalse(functions & (MWM_FUNC_ALL | MWM_FUNC_RESIZE | MWM_FUNC_MINIMIZE | MWM_FUNC_MAXIMIZE))
        self.assertTrue(functions & MWM_FUNC_CLOSE)
        actions = self.desktop.x_property(window, "_NET_WM_ALLOWED_ACTIONS")
        for action in ("_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"):
            self.assertNotIn(action, actions)
        order = stacking_order()
        self.assertGreater(order.index(window), order.index(self.main))
        wait_until(lambda: self.desktop.active_window() == window, 60, "the capture window focused")
        shown = self.web.wait_for("capture-shown", path="/capture", after=reports)
        self.assertEqual(shown["data"], {"bubbles": False, "cancelable": False, "detail": None})
        # What a person sees: the capture page painted in the window.
        wait_until(lambda: distinct_colours(self.desktop.screenshot("capture-shown.png", window)) > 2, 60,
                   "the capture page painted", interval=0.5)

        # The page goes elsewhere by itself.
        notes = self.web.wait_for("history", path="/notes", after=reports)

        # Second press while it is in front: hidden.
        key(DEFAULT_KEYS)
        self.desktop.wait_window_gone(CAPTURE_TITLE, pid=app.pid)
        self.assertTrue(app.running(), app.stderr())

        # With Num Lock on the same keys still work; the page elsewhere is
        # replaced by /capture without a new history entry.
        if not numlock_on():
            key("Num_Lock")
            self.addCleanup(key, "Num_Lock")
        self.assertTrue(numlock_on())
        reports = len(self.web.reports)
        self.assertEqual(self.press_until_shown(app, DEFAULT_KEYS), window)
        back = self.web.wait_for("history", path="/capture", after=reports)
        self.assertEqual(back["data"]["length"], notes["data"]["length"])
        self.assertNotIn("capture-shown", [r["event"] for r in self.web.reports[reports:]])

        # Visible but not focused: the next press brings it back and tells
        # the page again instead of hiding it.
        run(["xdotool", "windowactivate", "--sync", str(self.main)], check=False)
        wait_until(lambda: self.desktop.active_window() == self.main, 60, "the main window focused")
        self.assertEqual(self.desktop.windows(CAPTURE_TITLE, pid=app.pid), [window])
        reports = len(self.web.reports)
        key(DEFAULT_KEYS)
        self.web.wait_for("capture-shown", path="/capture", after=reports)
        wait_until(lambda: self.desktop.active_window() == window, 60, "the capture window focused again")
        self.assertEqual(self.desktop.windows(CAPTURE_TITLE, pid=app.pid), [window])

    def test_capture_page_waits_for_the_main_page(self):
        # The main page's load holds on an image until the test lets it go.
        release = threading.Event()
        self.addCleanup(release.set)

        def held_image(request):
            release.wait(120)
            return 200, {"Content-Type": "image/png"}, b""

        self.web.add_handler("/held.png", held_image)
        self.web.add_page("/", '<h1>Velmo</h1><script>fixtureReport("ready")</script><img src="/held.png">')
        app = self.desktop.start()
        # Setup is over (both windows made) and the main page is loading.
        self.desktop.wait_window(MAIN_TITLE, pid=app.pid)
        self.web.wait_for("ready", path="/")
        wait_until(lambda: ("GET", "/held.png") in self.web.requests, 60, "the image asked for")
        self.assertNotIn(("GET", "/capture"), self.web.requests)

        # Shown before the main page has loaded: its page starts at once.
        self.wait_default_shortcut_grabbed()
        self.press_until_shown(app, DEFAULT_KEYS)
        self.web.wait_for("loaded", path="/capture")
        self.assertNotIn(("loaded", "/"), [(r["event"], r["path"]) for r in self.web.reports])
        release.set()
        self.web.wait_for("loaded", path="/")
        self.assertTrue(app.running(), app.stderr())

    def test_user_shortcut_from_the_settings_file(self):
        self.write_settings({"captureShortcut": "  CommandOrControl+Alt+K ", "other": 1})
        app = self.start()
        self.assertEqual(self.new_note_label(), "New note (Ctrl+Alt+K)")
        self.assertNotIn("[capture]", app.stderr())
        # The default is not registered alongside it: no grab of its keys,
        # and its press before the user's leaves the user's to show the
        # window (a second toggle would hide it again).
        self.assertFalse(default_shortcut_grabbed(self.desktop.env))
        reports = len(self.web.reports)
        key(DEFAULT_KEYS)
        self.press_until_shown(app, "ctrl+alt+k")
        self.web.wait_for("capture-shown", path="/capture", after=reports)
        self.assertEqual([r["event"] for r in self.web.reports[reports:]].count("capture-shown"), 1)

    def test_shortcut_held_by_another_program(self):
        holder = subprocess.Popen([sys.executable, "-c", HOLDER], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  text=True, env=self.desktop.env)
        self.addCleanup(holder.stdout.close)
        self.addCleanup(holder.wait, 5)
        self.addCleanup(holder.stdin.close)
        self.assertEqual(holder.stdout.readline().strip(), "held")
        # The user's text is the default itself: both candidates are refused.
        self.write_settings({"captureShortcut": DEFAULT_SHORTCUT})
        app = self.start()
        lines = [line for line in app.stderr().splitlines() if line.startswith("[capture]")]
        self.assertEqual(lines, [TAKEN_LINE, TAKEN_LINE])
        self.assertEqual(self.new_note_label(), "New note")
        self.assertTrue(app.running(), app.stderr())
        # The tray still opens the window.
        reports = len(self.web.reports)
        self.desktop.tray.click(self.item, "New note")
        self.desktop.wait_window(CAPTURE_TITLE, pid=app.pid, timeout=60)
        self.web.wait_for("capture-shown", path="/capture", after=reports)


if __name__ == "__main__":
    unittest.main()
