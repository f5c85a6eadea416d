"""The desktop build end to end: the main window shows the web application,
closing it leaves the program in the tray, the tray menu reads as the shell
sets it and "Quit Quillo" ends the program."""

import os
import sys
import tempfile
import time
import unittest
from unittest import mock

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from fixture import Fixture  # noqa: E402
from harness import Desktop, distinct_colours, wait_until  # noqa: E402

MAIN_TITLE = "Quillo"
MAIN_INNER_SIZE = (1440, 900)
TRAY_ID = "velmo"
TRAY_TOOLTIP = "Quillo"
QUIT_LABEL = "Quit Quillo"
SHORTCUT_FAILED_PREFIX = "[capture] could not register"
NEW_NOTE_WITH_SHORTCUT = "New note (Ctrl+Shift+Space)"
NEW_NOTE_PLAIN = "New note"


def package_version():
    """The project version from the top-level CMakeLists.txt."""
    source = os.environ.get("QUILLO_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
    with open(os.path.join(source, "CMakeLists.txt")) as f:
        for line in f:
            if line.startswith("project(quillo VERSION "):
                return line.split()[2]
    raise RuntimeError("no project version")


class Foundation(unittest.TestCase):
    def test_window_tray_close_and_quit(self):
        with Desktop() as desktop, Fixture() as web:
            app = desktop.start()
            web.wait_for("loaded", path="/", timeout=60)

            # The main window: its title and the content size it was declared with.
            window = desktop.wait_window(MAIN_TITLE, pid=app.pid)
            self.assertEqual(desktop.title(window), MAIN_TITLE)
            self.assertEqual(desktop.geometry(window)[2:], MAIN_INNER_SIZE)
            # What a person sees: the page, painted (not a blank surface).
            shot = wait_until(lambda: (lambda p: p if distinct_colours(p) > 2 else None)(
                desktop.screenshot("foundation-main.png", window)), 20, "the page painted", interval=0.5)
            self.assertTrue(os.path.getsize(shot) > 0)

            # The tray icon and its menu, read over D-Bus as a panel reads them.
            item = desktop.tray.wait_item(TRAY_ID)
            self.assertEqual(desktop.tray.property(item, "Title"), TRAY_TOOLTIP)
            self.assertEqual(desktop.tray.property(item, "Status"), "Active")
            # The icon: the program's default icon, written where the panel looks.
            icon = os.path.join(desktop.tray.property(item, "IconThemePath"),
                                desktop.tray.property(item, "IconName") + ".png")
            self.assertGreater(distinct_colours(icon), 1, icon)
            menu = desktop.tray.menu(item)
            shortcut_failed = SHORTCUT_FAILED_PREFIX in app.stderr()
            self.assertEqual(
                [(e["type"], e["label"]) for e in menu],
                [("standard", NEW_NOTE_PLAIN if shortcut_failed else NEW_NOTE_WITH_SHORTCUT),
                 ("standard", "Open Quillo"),
                 ("separator", ""),
                 ("standard", "Open at login"),
                 ("standard", f"Quillo {package_version()}"),
                 ("separator", ""),
                 ("standard", QUIT_LABEL)])
            by_label = {e["label"]: e for e in menu}
            self.assertEqual(by_label["Open at login"]["toggle"], "checkmark")
            self.assertFalse(by_label["Open at login"]["checked"])
            self.assertFalse(by_label[f"Quillo {package_version()}"]["enabled"])
            self.assertTrue(all(e["enabled"] for e in menu if e["label"] not in (f"Quillo {package_version()}",)))

            # The close button only hides the window; the program stays.
            desktop.close(window)
            desktop.wait_window_gone(MAIN_TITLE, pid=app.pid)
            time.sleep(1)
            self.assertTrue(app.running(), app.stderr())

            # "Open Quillo" brings the same window back, focused.
            desktop.tray.click(item, "Open Quillo")
            self.assertEqual(desktop.wait_window(MAIN_TITLE, pid=app.pid), window)
            wait_until(lambda: desktop.active_window() == window, 10, "the main window focused")

            # "Quit Quillo" ends the program with 0.
            desktop.tray.click(item, QUIT_LABEL)
            self.assertEqual(app.wait(15), 0, app.stderr())



class Session(unittest.TestCase):
    def start_with_stand_in(self, program, script, error):
        """A session whose program is a stand-in running script fails with
        error, and leaves the caller's DISPLAY as it was."""
        with tempfile.TemporaryDirectory() as bin_dir:
            fake = os.path.join(bin_dir, program)
            with open(fake, "w") as f:
                f.write("#!/bin/sh\n" + script + "\n")
            os.chmod(fake, 0o755)
            with mock.patch.dict(os.environ, {"PATH": bin_dir + os.pathsep + os.environ["PATH"],
                                              "DISPLAY": ":caller"}):
                with self.assertRaisesRegex(RuntimeError, error):
                    with Desktop():
                        pass
                self.assertEqual(os.environ.get("DISPLAY"), ":caller")

    def test_a_display_that_never_starts_is_reported(self):
        # An Xvfb that ends without naming a display.
        self.start_with_stand_in("Xvfb", "exit 1", "Xvfb did not start")

    def test_a_window_manager_that_ends_is_reported_with_its_words(self):
        self.start_with_stand_in("openbox", "echo cannot manage this >&2; exit 3",
                                 "the window manager ended with status 3: cannot manage this")

if __name__ == "__main__":
    unittest.main()
