"""Links on the real desktop: the GTK build under Xvfb against the fixture web
application. The test stands in for the desktop's default handler of web,
mail and phone addresses (a .desktop entry in the private XDG data folder
whose command records the address it is started with) and for the file
manager (a FileManager1 service on the private session bus that records what
it is asked to show). Clicks are real pointer clicks on the main window."""

import os
import subprocess
import sys
import textwrap
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from fixture import Fixture  # noqa: E402
from harness import HERE, Desktop, file_lines, run, wait_until  # noqa: E402

HANDLED_TYPES = ["x-scheme-handler/http", "x-scheme-handler/https", "x-scheme-handler/mailto",
                 "x-scheme-handler/tel", "inode/directory"]
DOWNLOAD_NAME = "report.txt"
DOWNLOAD_BODY = b"quarterly report\n"

# The page's links, each filling one cell of a 3 x 2 grid so that a click in
# the cell's middle hits it; every click is reported before its default action.
CELLS = [
    ("external", '<a id="external" href="https://example.org/elsewhere?from=quillo">elsewhere</a>'),
    ("external-blank", '<a id="external-blank" target="_blank" href="https://example.org/other">other</a>'),
    ("mail", '<a id="mail" href="mailto:someone@example.org?subject=Hello">mail</a>'),
    ("download", f'<a id="download" href="/files/{DOWNLOAD_NAME}" download="{DOWNLOAD_NAME}">download</a>'),
    ("popup", "<button id=\"popup\" onclick=\"window.open('/notes/42?from=popup')\">open note</button>"),
]
LINKS_PAGE = textwrap.dedent("""
    <style>
      html, body { margin: 0; height: 100%%; }
      #grid { position: fixed; inset: 0; display: grid; grid-template: 1fr 1fr / 1fr 1fr 1fr; }
      #grid > * { display: flex; align-items: center; justify-content: center; border: 1px solid #999;
                  font: 20px sans-serif; background: #fff; }
    </style>
    <div id="grid">%s</div>
    <script>
      document.addEventListener('click', function (e) {
        var cell = e.target.closest('[id]');
        if (cell) fixtureReport('clicked', {id: cell.id});
      }, true);
    </script>
""") % "".join(cell for _, cell in CELLS)


def cell_centre(geometry, index):
    x, y, width, height = geometry
    column, row = index % 3, index // 3
    return x + int(width * (2 * column + 1) / 6), y + int(height * (2 * row + 1) / 4)


class LinksOnTheDesktop(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop().__enter__()
        self.addCleanup(self.desktop.__exit__, None, None, None)
        self.web = Fixture().__enter__()
        self.addCleanup(self.web.__exit__, None, None, None)
        env = self.desktop.env
        self.opened_record = os.path.join(self.desktop.home, "opened.txt")
        self.shown_record = os.path.join(self.desktop.home, "file-manager.txt")
        self.downloads = os.path.join(self.desktop.home, "Downloads")
        os.makedirs(self.downloads)
        self.desktop.install_default_handler(self.opened_record, HANDLED_TYPES)
        with open(os.path.join(env["XDG_CONFIG_HOME"], "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
        self._start_file_manager(env)

        for path in ("/", "/notes/42"):
            self.web.add_page(path, LINKS_PAGE)
        self.web.add_route(f"/files/{DOWNLOAD_NAME}", DOWNLOAD_BODY, content_type="application/octet-stream",
                           headers={"Content-Disposition": f'attachment; filename="{DOWNLOAD_NAME}"'})

    def _start_file_manager(self, env):
        service = subprocess.Popen([sys.executable, os.path.join(HERE, "file_manager.py"), self.shown_record],
                                   stdout=subprocess.PIPE, text=True, env=env)
        self.addCleanup(service.stdout.close)
        self.addCleanup(lambda: (service.terminate(), service.wait(5)))
        self.assertEqual(service.stdout.readline().strip(), "ready")

    def _click(self, window, name):
        index = [n for n, _ in CELLS].index(name)
        x, y = cell_centre(self.desktop.geometry(window), index)
        after = len(self.web.reports)
        run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"])
        self.web.wait_for("clicked", timeout=15, after=after, data={"id": name})

    def _visible_windows(self, pid):
        out = run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", ""], check=False).stdout
        return out.split()

    def test_links_leave_app_pages_stay_and_downloads_are_revealed(self):
        app = self.desktop.start()
        self.web.wait_for("loaded", path="/")
        window = self.desktop.wait_window("Quillo", pid=app.pid)
        windows_at_start = self._visible_windows(app.pid)

        # A plain link out of the application: the system's browser gets it.
        self._click(window, "external")
        wait_until(lambda: file_lines(self.opened_record), 15, "the default handler started")
        # A link out of the application into a new window: the same, and no pop-up.
        self._click(window, "external-blank")
        wait_until(lambda: len(file_lines(self.opened_record)) >= 2, 15, "the second external open")
        # A mail link: the mail handler.
        self._click(window, "mail")
        wait_until(lambda: len(file_lines(self.opened_record)) >= 3, 15, "the mail handler started")
        self.assertEqual(file_lines(self.opened_record), [
            "https://example.org/elsewhere?from=quillo",
            "https://example.org/other",
            "mailto:someone@example.org?subject=Hello",
        ])
        self.assertEqual(self._visible_windows(app.pid), windows_at_start)

        # A download lands in the download folder and the file manager shows it.
        self._click(window, "download")
        target = os.path.join(self.downloads, DOWNLOAD_NAME)
        wait_until(lambda: file_lines(self.shown_record), 30, "the file manager asked to show the download")
        with open(target, "rb") as f:
            self.assertEqual(f.read(), DOWNLOAD_BODY)
        self.assertEqual(file_lines(self.shown_record), [f"ShowItems file://{target}"])

        # window.open of an application page: the main window itself loads it.
        loads = len(self.web.reports)
        self._click(window, "popup")
        report = self.web.wait_for("loaded", timeout=30, after=loads, path="/notes/42")
        self.assertEqual(report["href"], f"{self.web.origin}/notes/42?from=popup")
        self.assertEqual(self._visible_windows(app.pid), windows_at_start)
        self.assertEqual(len(file_lines(self.opened_record)), 3)
        self.assertTrue(app.running(), app.stderr())
        self.assertNotIn("[links]", app.stderr())


if __name__ == "__main__":
    unittest.main()
