"""The page bridge in the real engine: the fixture's own page scripts call
native commands through the injected bridge and report what they saw."""

import os
import sys
import textwrap
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from fixture import Fixture  # noqa: E402
from harness import Desktop  # noqa: E402

BRIDGE = "__SHELL_BRIDGE__"
DESKTOP_FLAG = "__DESKTOP_SHELL__"
KEY_FIELD = "__SHELL_INVOKE_KEY__"
CALLS = 20

# Helpers every test page shares: listen to an event, emit one, and send a
# web message through the window's ipc object.
COMMON = textwrap.dedent("""
    <script>
    var bridge = window['%(bridge)s'];
    function listen(event, handler) {
      return bridge.invoke('plugin:event|listen',
        {event: event, target: {kind: 'Any'}, handler: bridge.transformCallback(handler)});
    }
    function emit(event, payload) { return bridge.invoke('plugin:event|emit', {event: event, payload: payload}); }
    // Requests the page made to the IPC origin, as the engine's resource timing lists them.
    function protocolRequests() {
      return performance.getEntriesByType('resource').filter(function (e) { return e.name.indexOf('ipc:') === 0; }).length;
    }
    </script>
""") % {"bridge": BRIDGE}

# Calls made while the page is still parsing its head: every one arrives, in
# the order made (the listener sees the emits in order).
ORDER_PAGE = COMMON + textwrap.dedent("""
    <script>
    var seen = [];
    var answers = [];
    listen('seq', function (e) {
      seen.push(e.payload);
      if (seen.length === %(calls)d) fixtureReport('order', {seen: seen, answers: answers, flag: window['%(flag)s'] === true,
        label: bridge.metadata.currentWindow.label, sep: bridge.plugins.path.sep,
        protocol: protocolRequests()});
    });
    for (var i = 0; i < %(calls)d; i++) emit('seq', i).then(function (v) { answers.push(v); });
    </script>
""") % {"calls": CALLS, "flag": DESKTOP_FLAG}


class Bridge(unittest.TestCase):
    def test_early_calls_arrive_in_order(self):
        with Desktop() as desktop, Fixture() as web:
            web.add_page("/", ORDER_PAGE)
            desktop.start()
            report = web.wait_for("order", path="/", timeout=60)
            self.assertEqual(report["data"]["seen"], list(range(CALLS)))
            self.assertTrue(report["data"]["flag"])
            self.assertEqual(report["data"]["label"], "main")
            self.assertEqual(report["data"]["sep"], "/")
            print(report)


if __name__ == "__main__":
    unittest.main()
