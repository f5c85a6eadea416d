"""A start while the web application cannot be reached: the main window shows
the engine's error page, not a blank surface, and loads the application by
itself once the server answers."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from fixture import Fixture  # noqa: E402
from harness import Desktop, distinct_colours, wait_until  # noqa: E402

MAIN_TITLE = "Quillo"


class OfflineStart(unittest.TestCase):
    def test_error_page_then_the_application_once_the_server_is_up(self):
        with Desktop() as desktop:
            web = Fixture()
            app = desktop.start()
            window = desktop.wait_window(MAIN_TITLE, pid=app.pid)
            # The error page: text on the page, not one flat colour.
            wait_until(lambda: distinct_colours(desktop.screenshot("offline-error-page.png", window)) > 2, 60,
                       "the error page painted", interval=0.5)
            web.start()
            try:
                web.wait_for("loaded", path="/", timeout=120)
                self.assertTrue(app.running(), app.stderr())
            finally:
                web.stop()


if __name__ == "__main__":
    unittest.main()
