"""Frames of other sites inside an application page on the desktop build: a
provider's widget loads in its frame and may navigate itself there; nothing
is handed to the system and the page stays. A link of the page itself to
another site still leaves for the system's browser."""

import os
import sys
import textwrap
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from fixture import Fixture  # noqa: E402
from harness import Desktop, file_lines, run, wait_until  # noqa: E402

PROVIDER_HOST = "127.0.0.2"
HANDLED_TYPES = ["x-scheme-handler/http", "x-scheme-handler/https"]

# The widget navigates its own frame once, as a provider's widget might.
WIDGET_PAGE = textwrap.dedent("""
    <p>Widget</p>
    <script>
      window.addEventListener('load', function () {
        if (location.pathname === '/widget') setTimeout(function () { location.href = '/widget/next'; }, 200);
      });
    </script>
""")


class FramesOnTheDesktop(unittest.TestCase):
    def setUp(self):
        self.desktop = self.enterContext(Desktop())
        # The other site: a second server on another loopback address (a
        # host of its own) and a free port.
        self.provider = self.enterContext(Fixture(host=PROVIDER_HOST, port=0))
        self.provider.add_page("/widget", WIDGET_PAGE, title="Widget")
        self.provider.add_page("/widget/next", "<p>Widget, next</p>", title="Widget next")
        self.web = self.enterContext(Fixture())
        self.opened_record = os.path.join(self.desktop.home, "opened.txt")
        self.desktop.install_default_handler(self.opened_record, HANDLED_TYPES)
        self.web.add_page("/", textwrap.dedent(f"""
            <style>html, body {{ margin: 0; height: 100%; }} a {{ position: fixed; inset: 50% 0 0 0; }}</style>
            <iframe src="{self.provider.origin}/widget" style="width: 100%; height: 50%; border: 0"></iframe>
            <a id="out" href="{self.provider.origin}/elsewhere">elsewhere</a>
            <script>
              document.addEventListener('click', function () {{ fixtureReport('clicked'); }}, true);
            </script>
        """))

    def test_other_sites_frames_stay_in_place(self):
        app = self.desktop.start()
        window = self.desktop.wait_window("Quillo", pid=app.pid)
        self.web.wait_for("loaded", path="/")
        # The frame loads, and its own navigation loads in the frame too.
        self.provider.wait_for("loaded", path="/widget")
        self.provider.wait_for("loaded", path="/widget/next")

        # The page's own link to that site goes to the system: the frames
        # were never handed to it, and the page stays where it is.
        x, y, width, height = self.desktop.geometry(window)
        after = len(self.web.reports)
        run(["xdotool", "mousemove", "--sync", str(x + width // 2), str(y + height * 3 // 4), "click", "1"])
        self.web.wait_for("clicked", after=after)
        wait_until(lambda: file_lines(self.opened_record), 60, "the default handler started")
        self.assertEqual(file_lines(self.opened_record), [f"{self.provider.origin}/elsewhere"])
        self.assertEqual(len([r for r in self.web.reports if r["event"] == "loaded" and r["path"] == "/"]), 1)
        self.assertEqual([(method, path) for method, path in self.provider.requests if path == "/elsewhere"], [])
        self.assertTrue(app.running(), app.stderr())


if __name__ == "__main__":
    unittest.main()
