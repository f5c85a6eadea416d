"""Launch at login on the desktop build: "Open at login" in the tray menu
writes and removes the user's XDG autostart entry, and its check mark shows
what the entry reads as."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import Desktop, build_dir, wait_until  # noqa: E402

TRAY_ID = "velmo"
ITEM = "Open at login"
ENTRY_NAME = "Quillo.desktop"


def read_entry(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


class Autostart(unittest.TestCase):
    def checked(self, desktop, item):
        return {e["label"]: e for e in desktop.tray.menu(item)}[ITEM]["checked"]

    def test_toggle_through_the_tray(self):
        with Desktop() as desktop:
            app = desktop.start()
            item = desktop.tray.wait_item(TRAY_ID)
            entry = os.path.join(desktop.env["XDG_CONFIG_HOME"], "autostart", ENTRY_NAME)
            self.assertFalse(os.path.exists(entry))
            self.assertFalse(self.checked(desktop, item))

            desktop.tray.click(item, ITEM)
            wait_until(lambda: os.path.exists(entry), 10, "the autostart entry")
            wait_until(lambda: self.checked(desktop, item), 10, "the check mark on")
            exe = os.path.realpath(os.path.join(build_dir(), "src", "quillo"))
            lines = read_entry(entry).splitlines()
            self.assertIn("[Desktop Entry]", lines)
            self.assertIn(f'Exec="{exe}" --hidden', lines)

            desktop.tray.click(item, ITEM)
            wait_until(lambda: not os.path.exists(entry), 10, "the autostart entry removed")
            wait_until(lambda: not self.checked(desktop, item), 10, "the check mark off")
            self.assertTrue(app.running(), app.stderr())
            self.assertNotIn("[autostart]", app.stderr())

    def test_entry_marked_hidden_reads_as_off(self):
        with Desktop() as desktop:
            folder = os.path.join(desktop.env["XDG_CONFIG_HOME"], "autostart")
            os.makedirs(folder)
            with open(os.path.join(folder, ENTRY_NAME), "w") as f:
                f.write("[Desktop Entry]\nType=Application\nExec=/bin/true\nHidden=true\n")
            desktop.start()
            item = desktop.tray.wait_item(TRAY_ID)
            self.assertFalse(self.checked(desktop, item))
            # Switching it on replaces the entry with an enabled one.
            desktop.tray.click(item, ITEM)
            wait_until(lambda: self.checked(desktop, item), 10, "the check mark on")
            self.assertNotIn("Hidden=true", read_entry(os.path.join(folder, ENTRY_NAME)))

    def test_failed_toggle_is_reported_once(self):
        with Desktop() as desktop:
            # A file where the autostart folder belongs: the entry cannot be written.
            with open(os.path.join(desktop.env["XDG_CONFIG_HOME"], "autostart"), "w") as f:
                f.write("not a folder\n")
            app = desktop.start()
            item = desktop.tray.wait_item(TRAY_ID)
            desktop.tray.click(item, ITEM)
            wait_until(lambda: "[autostart]" in app.stderr(), 10, "the failure reported")
            # The program's own re-check of the mark is no second click.
            desktop.tray.click(item, "Open Quillo")
            desktop.wait_window("Quillo", pid=app.pid)
            self.assertFalse(self.checked(desktop, item))
            lines = [line for line in app.stderr().splitlines() if line.startswith("[autostart]")]
            self.assertEqual(len(lines), 1, lines)
            self.assertTrue(app.running(), app.stderr())


if __name__ == "__main__":
    unittest.main()
