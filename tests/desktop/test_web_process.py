"""The engine's web process ends under the program (killed, as the system's
out-of-memory killer would): each window's page is loaded again in a new web
process, with one line on standard error for each page, and the quick-capture
window still opens from the tray's "New note" with a page that answers."""

import os
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from fixture import ORIGIN, Fixture  # noqa: E402
from harness import Desktop, wait_until  # noqa: E402

MAIN_TITLE = "Quillo"
CAPTURE_TITLE = "Quick capture"
TRAY_ID = "velmo"
# The kernel's process name is cut at 15 characters.
WEB_PROCESS_NAME = "WebKitWebProces"
ENDED_LINE = "[webview] the web process of {} ended (crashed); loading it again"


def children(pid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            found.append(int(entry))
    return found


def descendants(pid):
    out, todo = [], [pid]
    while todo:
        for child in children(todo.pop()):
            out.append(child)
            todo.append(child)
    return out


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return ""


def web_processes(pid):
    return [p for p in descendants(pid) if process_name(p) == WEB_PROCESS_NAME]


class WebProcessEnds(unittest.TestCase):
    def test_pages_come_back_after_the_web_process_is_killed(self):
        with Desktop() as desktop, Fixture() as web:
            app = desktop.start()
            desktop.wait_window(MAIN_TITLE, pid=app.pid)
            web.wait_for("loaded", path="/")
            web.wait_for("loaded", path="/capture")
            item = desktop.tray.wait_item(TRAY_ID)
            killed = wait_until(lambda: web_processes(app.pid), 30, "the web processes")

            reports = len(web.reports)
            killed_at = time.monotonic()
            for pid in killed:
                os.kill(pid, signal.SIGKILL)
            # Both pages load again, in new web processes.
            for path in ("/", "/capture"):
                back = web.wait_for("loaded", path=path, after=reports, timeout=30)
                print(f"{path} loaded again {back['received'] - killed_at:.3f} s after the kill", file=sys.stderr)
            lines = app.stderr().splitlines()
            # One line for each page.
            for path in ("/", "/capture"):
                self.assertEqual(lines.count(ENDED_LINE.format(ORIGIN + path)), 1, lines)

            # The capture page answers the tray's "New note".
            reports = len(web.reports)
            # (Its label names the capture shortcut when that is registered.)
            label = next(e["label"] for e in desktop.tray.menu(item) if e["label"].startswith("New note"))
            desktop.tray.click(item, label)
            desktop.wait_window(CAPTURE_TITLE, pid=app.pid, timeout=60)
            web.wait_for("capture-shown", path="/capture", after=reports)
            self.assertTrue(app.running(), app.stderr())


if __name__ == "__main__":
    unittest.main()
