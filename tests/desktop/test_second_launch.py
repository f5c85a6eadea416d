"""A second launch on the desktop build: it hands over to the running
instance, whose main window comes forward with the input focus, and ends with
0 without a window or tray icon of its own; once the running instance has
been killed, the next launch is the running instance. Neither a runtime
folder made after the first launch nor peers that hold the hand-off socket
open without a word make a second instance or keep the window back."""

import os
import signal
import socket
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from fixture import Fixture  # noqa: E402
from harness import Desktop, wait_until  # noqa: E402

MAIN_TITLE = "Quillo"
TRAY_ID = "velmo"
IDENTIFIER = "app.torvane.desktop"
SOCKET_NAME = IDENTIFIER + "-siw"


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

    def test_runtime_folder_made_after_the_first_launch(self):
        with Desktop() as desktop, Fixture():
            # The session's runtime folder is named but not there yet; the
            # temporary folder is this test's own.
            runtime = os.path.join(desktop.home, "runtime-later")
            tmp = os.path.join(desktop.home, "tmp")
            os.makedirs(tmp, mode=0o700)
            env = {"XDG_RUNTIME_DIR": runtime, "TMPDIR": tmp}
            first = desktop.start("--hidden", extra_env=env)
            desktop.tray.wait_item(TRAY_ID)
            # The desktop's services make it, as they do once the session runs.
            os.makedirs(runtime, mode=0o700, exist_ok=True)
            os.chmod(runtime, 0o700)

            self.start_second(desktop, "--hidden", extra_env=env)
            window = desktop.wait_window(MAIN_TITLE, pid=first.pid)
            wait_until(lambda: desktop.active_window() == window, 10, "the main window focused")
            self.assertEqual(len(desktop.tray.items()), 1)
            self.assertTrue(first.running(), first.stderr())

    def test_silent_peers_on_the_socket(self):
        with Desktop() as desktop, Fixture():
            first = desktop.start("--hidden")
            desktop.tray.wait_item(TRAY_ID)
            path = os.path.join(desktop.env["XDG_RUNTIME_DIR"], SOCKET_NAME)
            wait_until(lambda: os.path.exists(path), 30, "the hand-off socket")
            # Eight connections of this user that never send a byte.
            peers = []
            try:
                for _ in range(8):
                    peer = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                    peer.connect(path)
                    peers.append(peer)
                self.start_second(desktop, "--hidden")
                window = desktop.wait_window(MAIN_TITLE, pid=first.pid)
                wait_until(lambda: desktop.active_window() == window, 10, "the main window focused")
                self.assertEqual(len(desktop.tray.items()), 1)
            finally:
                for peer in peers:
                    peer.close()


if __name__ == "__main__":
    unittest.main()
