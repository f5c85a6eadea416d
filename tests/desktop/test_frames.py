"""Frames of other sites inside an application page on the desktop build: a
provider's widget loads in its frame and may navigate itself there; nothing
is handed to the system and the page stays. A link of the page itself to
another site still leaves for the system's browser."""

import os
import stat
import sys
import textwrap
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from fixture import Fixture  # noqa: E402
from harness import Desktop, run, wait_until  # noqa: E402

HANDLER_ID = "quillo-test-handler.desktop"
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
        self.desktop = Desktop().__enter__()
        self.addCleanup(self.desktop.__exit__, None, None, None)
        # The other site: a second server on another loopback address (a
        # host of its own) and a free port.
        self.provider = Fixture(host=PROVIDER_HOST, port=0).__enter__()
        self.addCleanup(self.provider.__exit__, None, None, None)
        self.provider.add_page("/widget", WIDGET_PAGE, title="Widget")
        self.provider.add_page("/widget/next", "<p>Widget, next</p>", title="Widget next")
        self.web = Fixture().__enter__()
        self.addCleanup(self.web.__exit__, None, None, None)
        self.opened_record = os.path.join(self.desktop.home, "opened.txt")
        self._install_default_handler(self.desktop.env)
        self.web.add_page("/", textwrap.dedent(f"""
            <style>html, body {{ margin: 0; height: 100%; }} a {{ position: fixed; inset: 50% 0 0 0; }}</style>
            <iframe src="{self.provider.origin}/widget" style="width: 100%; height: 50%; border: 0"></iframe>
            <a id="out" href="{self.provider.origin}/elsewhere">elsewhere</a>
            <script>
              document.addEventListener('click', function () {{ fixtureReport('clicked'); }}, true);
            </script>
        """))

    def _install_default_handler(self, env):
        recorder = os.path.join(self.desktop.home, "record-open")
        with open(recorder, "w") as f:
            f.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{self.opened_record}"\n')
        os.chmod(recorder, stat.S_IRWXU)
        applications = os.path.join(env["XDG_DATA_HOME"], "applications")
        os.makedirs(applications, exist_ok=True)
        with open(os.path.join(applications, HANDLER_ID), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\n"
                    f"Exec={recorder} %u\nMimeType={';'.join(HANDLED_TYPES)};\n")
        with open(os.path.join(env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n" + "".join(f"{t}={HANDLER_ID}\n" for t in HANDLED_TYPES))

    def opened(self):
        if not os.path.exists(self.opened_record):
            return []
        with open(self.opened_record, encoding="utf-8") as f:
            return f.read().splitlines()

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
        wait_until(self.opened, 60, "the default handler started")
        self.assertEqual(self.opened(), [f"{self.provider.origin}/elsewhere"])
        self.assertEqual(len([r for r in self.web.reports if r["event"] == "loaded" and r["path"] == "/"]), 1)
        self.assertEqual([(method, path) for method, path in self.provider.requests if path == "/elsewhere"], [])
        self.assertTrue(app.running(), app.stderr())


if __name__ == "__main__":
    unittest.main()
