"""A second launch on the desktop build: it hands over to the running
instance, whose main window comes forward with the input focus, and ends with
0 without a window or tray icon of its own; once the running instance has
been killed, the next launch is the running instance."""

import os
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from fixture import Fixture  # noqa: E402
from harness import Desktop, wait_until  # noqa: E402

MAIN_TITLE = "Quillo"
TRAY_ID = "velmo"


class SecondLaunch(unittest.TestCase):
    def start_second(self, desktop, *args, extra_env=None):
        started = time.monotonic()
        second = desktop.start(*args, extra_env=extra_env)
        code = second.wait(30)
        elapsed = time.monotonic() - started
        print(f"second launch ended with {code} after {elapsed:.3f} s", file=sys.stderr)
        self.assertEqual(code, 0, second.stderr())
        # Well inside the send time-out: the running instance answered.
        self.assertLess(elapsed, 10)
        self.assertEqual(second.stderr(), "")
        self.assertEqual(desktop.windows(MAIN_TITLE, pid=second.pid, visible_only=False), [])
        return second

    def test_hand_off_and_kill(self):
        with Desktop() as desktop, Fixture() as web:
            first = desktop.start("--hidden")
            desktop.tray.wait_item(TRAY_ID)
            self.assertEqual(desktop.windows(MAIN_TITLE, pid=first.pid), [])

            self.start_second(desktop, "--hidden")
            window = desktop.wait_window(MAIN_TITLE, pid=first.pid)
            wait_until(lambda: desktop.active_window() == window, 10, "the main window focused")
            self.assertEqual(len(desktop.tray.items()), 1)
            self.assertTrue(first.running(), first.stderr())

            # Killed, the running instance leaves its lock file and socket
            # behind; the next launch is the running instance all the same.
            # (Killed once its pages have loaded: the engine's processes
            # report a load cut off by their parent's end as their own error.)
            web.wait_for("loaded", path="/")
            web.wait_for("loaded", path="/capture")
            os.kill(first.pid, signal.SIGKILL)
            first.wait(10)
            wait_until(lambda: len(desktop.tray.items()) == 0, 15, "the killed instance's tray icon gone")
            third = desktop.start("--hidden")
            desktop.tray.wait_item(TRAY_ID)
            self.assertTrue(third.running(), third.stderr())
            self.assertEqual(desktop.windows(MAIN_TITLE, pid=third.pid), [])
            # And it takes the next hand-off, here from a launch that the
            # desktop gave a startup-notification id.
            self.start_second(desktop, extra_env={"DESKTOP_STARTUP_ID": "launcher-1-test_TIME1000"})
            window = desktop.wait_window(MAIN_TITLE, pid=third.pid)
            wait_until(lambda: desktop.active_window() == window, 10, "the main window focused")
            self.assertTrue(third.running(), third.stderr())


if __name__ == "__main__":
    unittest.main()
