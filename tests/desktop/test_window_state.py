"""The main window's placement survives a quit and a restart on the real
desktop: the GTK build under Xvfb with openbox. The window is moved, resized
and maximized through the window manager as a user would, the program quits
through the tray, and the next start finds the window where it was."""

import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from fixture import Fixture  # noqa: E402
from harness import Desktop, run, wait_until  # noqa: E402

IDENTIFIER = "app.torvane.desktop"
STATE_FILE = ".window-state.json"
MAIN_TITLE = "Quillo"
TRAY_ID = "velmo"
QUIT_LABEL = "Quit Quillo"
MAXIMIZED = ("_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ")


def frame_extents(desktop, window):
    """(left, right, top, bottom) of the window manager's frame."""
    value = desktop.x_property(window, "_NET_FRAME_EXTENTS")
    if "=" not in value:
        return None
    return tuple(int(v) for v in value.split("=", 1)[1].split(","))


def is_maximized(desktop, window):
    state = desktop.x_property(window, "_NET_WM_STATE")
    return all(s in state for s in MAXIMIZED)


def set_maximized(window, on):
    run(["wmctrl", "-i", "-r", hex(window), "-b", ("add," if on else "remove,") + ",".join(
        s.removeprefix("_NET_WM_STATE_").lower() for s in MAXIMIZED)])


class WindowState(unittest.TestCase):
    def setUp(self):
        self.desktop = self.enterContext(Desktop())
        self.web = self.enterContext(Fixture())
        self.path = os.path.join(self.desktop.home, ".config", IDENTIFIER, STATE_FILE)

    def start(self):
        app = self.desktop.start()
        window = self.desktop.wait_window(MAIN_TITLE, pid=app.pid, timeout=60)
        wait_until(lambda: frame_extents(self.desktop, window), 10, "the frame")
        return app, window

    def quit(self, app):
        self.desktop.tray.click(self.desktop.tray.wait_item(TRAY_ID), QUIT_LABEL)
        self.assertEqual(app.wait(15), 0, app.stderr())

    def saved(self):
        with open(self.path, encoding="utf-8") as f:
            text = f.read()
        self.assertFalse(text.endswith("\n"))
        return json.loads(text)

    def outer_and_inner(self, window):
        """The frame's top-left corner and the content's size, as the file holds them."""
        x, y, width, height = self.desktop.geometry(window)
        left, _, top, _ = frame_extents(self.desktop, window)
        return (x - left, y - top), (width, height)

    def test_moved_resized_and_maximized_window_comes_back(self):
        # First run: moved and resized through the window manager.
        app, window = self.start()
        run(["wmctrl", "-i", "-r", hex(window), "-e", "0,150,120,1100,700"])
        wait_until(lambda: self.desktop.geometry(window)[2:] == (1100, 700), 15, "the new size")
        wait_until(lambda: self.outer_and_inner(window)[0] == (150, 120), 15, "the new place")
        content = self.desktop.geometry(window)
        # Closed to the tray before the quit: a hidden window is saved where it was.
        self.desktop.close(window)
        self.desktop.wait_window_gone(MAIN_TITLE, pid=app.pid)
        self.quit(app)
        record = self.saved()["main"]
        self.assertEqual((record["x"], record["y"]), (150, 120))
        self.assertEqual((record["width"], record["height"]), (1100, 700))
        self.assertEqual((record["maximized"], record["fullscreen"]), (False, False))
        self.assertEqual((record["visible"], record["decorated"]), (True, True))
        self.assertEqual(set(self.saved()), {"main"})

        # Second run: at the saved place and size; then maximized and quit.
        app, window = self.start()
        wait_until(lambda: self.desktop.geometry(window) == content, 15, f"the window at {content}")
        set_maximized(window, True)
        wait_until(lambda: is_maximized(self.desktop, window), 15, "the window maximized")
        self.quit(app)
        record = self.saved()["main"]
        self.assertTrue(record["maximized"])
        self.assertEqual((record["prev_x"], record["prev_y"]), (150, 120))
        self.assertEqual((record["width"], record["height"]), (1100, 700))
        maximized_file = self.saved()

        # Third run: maximized again; quitting at once leaves the record as it was.
        app, window = self.start()
        wait_until(lambda: is_maximized(self.desktop, window), 15, "the window maximized")
        self.quit(app)
        self.assertEqual(self.saved(), maximized_file)

        # Fourth run: restored from maximized, it returns to the saved bounds.
        app, window = self.start()
        wait_until(lambda: is_maximized(self.desktop, window), 15, "the window maximized")
        set_maximized(window, False)
        wait_until(lambda: self.desktop.geometry(window) == content, 15, f"the window back at {content}")
        self.quit(app)

        # A record saved in full screen comes back in full screen.
        record = self.saved()
        record["main"]["fullscreen"] = True
        with open(self.path, "w", encoding="utf-8") as f:
            json.dump(record, f)
        app, window = self.start()
        wait_until(lambda: "_NET_WM_STATE_FULLSCREEN" in self.desktop.x_property(window, "_NET_WM_STATE"), 15,
                   "the window in full screen")
        self.quit(app)


if __name__ == "__main__":
    unittest.main()
