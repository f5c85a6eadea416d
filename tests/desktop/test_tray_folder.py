"""Where the tray icon's image lives on the desktop build: a private folder
of its own, in the runtime folder when that takes it and elsewhere when not,
gone when the program quits, and the folders of ended programs cleaned up."""

import os
import stat
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import Desktop  # noqa: E402

TRAY_ID = "velmo"
QUIT_LABEL = "Quit Quillo"


def ended_pid():
    child = subprocess.Popen(["true"])
    child.wait()
    return child.pid


class TrayIconFolder(unittest.TestCase):
    def icon_path(self, desktop, item):
        return os.path.join(desktop.tray.property(item, "IconThemePath"),
                            desktop.tray.property(item, "IconName") + ".png")

    def quit(self, desktop, app, item):
        desktop.tray.click(item, QUIT_LABEL)
        self.assertEqual(app.wait(15), 0, app.stderr())

    def test_missing_runtime_folder_falls_back_to_a_private_folder(self):
        with Desktop() as desktop:
            missing = os.path.join(desktop.home, "no-such-runtime")
            app = desktop.start(extra_env={"XDG_RUNTIME_DIR": missing})
            item = desktop.tray.wait_item(TRAY_ID)
            icon = self.icon_path(desktop, item)
            folder = os.path.dirname(icon)
            self.assertTrue(os.path.isfile(icon), icon)
            self.assertFalse(folder.startswith(missing), folder)
            self.assertTrue(os.path.basename(folder).startswith(f"velmo-tray-{app.pid}-"), folder)
            for path in (folder, os.path.dirname(folder)):
                info = os.lstat(path)
                self.assertTrue(stat.S_ISDIR(info.st_mode), path)
                self.assertEqual(stat.S_IMODE(info.st_mode), 0o700, path)
                self.assertEqual(info.st_uid, os.getuid(), path)
            self.quit(desktop, app, item)
            self.assertFalse(os.path.exists(folder))

    def test_folders_of_ended_programs_are_removed_at_start(self):
        with Desktop() as desktop:
            runtime = desktop.env["XDG_RUNTIME_DIR"]
            stale = os.path.join(runtime, f"velmo-tray-{ended_pid()}-abcdef")
            os.mkdir(stale, 0o700)
            with open(os.path.join(stale, "velmo.png"), "wb") as f:
                f.write(b"\x89PNG")
            app = desktop.start()
            item = desktop.tray.wait_item(TRAY_ID)
            folder = os.path.dirname(self.icon_path(desktop, item))
            self.assertEqual(os.path.dirname(folder), runtime)
            self.assertFalse(os.path.exists(stale))
            self.quit(desktop, app, item)
            self.assertEqual([e for e in os.listdir(runtime) if e.startswith("velmo-tray-")], [])


if __name__ == "__main__":
    unittest.main()
