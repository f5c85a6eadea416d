"""Quitting the desktop build while its update task is busy: "Quit Quillo"
ends the process at once with 0, whether the update server holds the first
pass's connection without answering or the update log is a FIFO that no one
reads."""

import os
import socket
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from fixture import Fixture  # noqa: E402
from harness import Desktop, wait_until  # noqa: E402

MAIN_TITLE = "Quillo"
TRAY_ID = "velmo"
QUIT_LABEL = "Quit Quillo"
IDENTIFIER = "app.torvane.desktop"
# The build's update endpoint (scripts/test): https://updates.localhost:9/...
UPDATE_PORT = 9
# A generous bound on the process's end; the measured time is printed.
EXIT_BOUND = 20


class SilentServer:
    """Accepts connections on the update port of both loopback addresses and
    never answers, holding every connection open."""

    def __init__(self, port):
        self.sockets = []
        for family, host in ((socket.AF_INET, "127.0.0.1"), (socket.AF_INET6, "::1")):
            try:
                s = socket.socket(family, socket.SOCK_STREAM)
                s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                s.bind((host, port))
                s.listen(16)
            except OSError:
                continue
            self.sockets.append(s)
        if not self.sockets:
            raise RuntimeError(f"cannot listen on the update port {port}")
        self.held = []
        self.lock = threading.Lock()
        self.threads = [threading.Thread(target=self._accept, args=(s,), daemon=True) for s in self.sockets]
        for t in self.threads:
            t.start()

    def _accept(self, s):
        while True:
            try:
                conn, _ = s.accept()
            except OSError:
                return
            with self.lock:
                self.held.append(conn)

    def connections(self):
        with self.lock:
            return len(self.held)

    def close(self):
        for s in self.sockets:
            s.close()
        with self.lock:
            for c in self.held:
                c.close()


class Quit(unittest.TestCase):
    def quit_and_time(self, desktop, app):
        item = desktop.tray.wait_item(TRAY_ID)
        started = time.monotonic()
        desktop.tray.click(item, QUIT_LABEL)
        code = app.wait(EXIT_BOUND)
        elapsed = time.monotonic() - started
        print(f"quit ended the process with {code} after {elapsed:.3f} s", file=sys.stderr)
        return code

    def test_quit_while_the_update_server_holds_the_first_pass(self):
        server = SilentServer(UPDATE_PORT)
        try:
            with Desktop() as desktop, Fixture() as web:
                app = desktop.start()
                desktop.wait_window(MAIN_TITLE, pid=app.pid)
                web.wait_for("loaded", path="/", timeout=60)
                web.wait_for("loaded", path="/capture", timeout=60)
                wait_until(lambda: server.connections() > 0, 60, "the first pass's connection")
                self.assertEqual(self.quit_and_time(desktop, app), 0, app.stderr())
                # The pass was cut, not ended by its own failure: no log line.
                self.assertNotIn("[updater]", app.stderr())
        finally:
            server.close()

    def test_quit_while_the_update_log_is_a_fifo(self):
        with Desktop() as desktop, Fixture() as web:
            logs = os.path.join(desktop.env["XDG_DATA_HOME"], IDENTIFIER, "logs")
            os.makedirs(logs)
            fifo = os.path.join(logs, "updater.log")
            os.mkfifo(fifo)
            # Nothing listens on the update port: the first pass fails at once
            # and its line goes to the log.
            app = desktop.start()
            desktop.wait_window(MAIN_TITLE, pid=app.pid)
            web.wait_for("loaded", path="/", timeout=60)
            web.wait_for("loaded", path="/capture", timeout=60)
            wait_until(lambda: "[updater] " in app.stderr(), 60, "the first pass's log line")
            self.assertEqual(self.quit_and_time(desktop, app), 0, app.stderr())
            self.assertTrue(os.path.exists(fifo))


if __name__ == "__main__":
    unittest.main()
