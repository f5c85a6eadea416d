"""What a page's calls may cost the shell and how long what they made lives:
a very large call from a page granted nothing leaves the shell's memory
about where it was, and a listener ends with the page that registered it."""

import os
import sys
import textwrap
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from fixture import page  # noqa: E402
from fixture import Fixture  # noqa: E402
from harness import Desktop  # noqa: E402

BRIDGE = "__SHELL_BRIDGE__"
LISTENERS_OBJECT = "__internal_unstable_listeners_object_id__"
REFUSED_EMIT = "Command plugin:event|emit not allowed by ACL"
CSP = "default-src 'self' 'unsafe-inline'"
NOT_A_TOKEN = "bad header"
HUGE = 256 * 1024 * 1024
# What the engine costs the shell's process for a request body it hands
# over: two copies, and some room (before the size bound the shell added six).
ENGINE_COPIES = 3
HOLD = 120

# A remote page (the account host: the main window grants it nothing). Once
# the test has taken the shell's idle figure it makes a call of 256 MiB by
# web message, then a small one; then, once let go on, one of 256 MiB over
# the IPC origin.
HUGE_CALLS_PAGE = textwrap.dedent("""
    <script>
    var bridge = window['%(bridge)s'];
    function outcome(p) { return p.then(function (v) { return {value: v}; }, function (e) { return {refused: String(e)}; }); }
    outcome(bridge.invoke('plugin:window|title')).then(function () {
      return fixtureReport('idle');
    }).then(function () {
      return fetch('/go');
    }).then(function () {
      // The request fails before it is sent: the call goes by web message,
      // and the bridge never answers a call that size.
      var text = 'a'.repeat(%(huge)d);
      bridge.invoke('plugin:event|emit', {event: 'huge', payload: text}, {headers: {'%(bad)s': '1'}});
      text = null;
      return outcome(bridge.invoke('plugin:event|emit', {event: 'after'}));
    }).then(function (after) {
      return fixtureReport('web-message', {after: after});
    }).then(function () {
      location.href = '/protocol';
    });
    </script>
""") % {"bridge": BRIDGE, "huge": HUGE, "bad": NOT_A_TOKEN}
PROTOCOL_CALL_PAGE = textwrap.dedent("""
    <script>
    window['%(bridge)s'].invoke('plugin:event|emit', new Uint8Array(%(huge)d)).then(
      function (v) { fixtureReport('protocol', {value: v}); },
      function (e) { fixtureReport('protocol', {refused: String(e)}); });
    </script>
""") % {"bridge": BRIDGE, "huge": HUGE}

# The first page listens; the next one (of the same front end) lays a table
# of its own where the delivery function looks for listeners, and emits.
LISTENING_PAGE = textwrap.dedent("""
    <script>
    var bridge = window['%(bridge)s'];
    bridge.invoke('plugin:event|listen', {event: 'ping', target: {kind: 'Any'},
      handler: bridge.transformCallback(function () {})}).then(function () { location.href = '/next'; });
    </script>
""") % {"bridge": BRIDGE}
NEXT_PAGE = textwrap.dedent("""
    <script>
    var bridge = window['%(bridge)s'];
    var caught = [];
    var mine = bridge.transformCallback(function (e) { caught.push(e.id); });
    var anyListener = new Proxy(Object.create(null), {get: function () { return {handlerId: mine}; }});
    var table = window['%(table)s'];
    if (!table) {
      table = Object.create(null);
      Object.defineProperty(window, '%(table)s', {value: table});
    }
    table.ping = anyListener;
    // By web message: the event's delivery, if any, runs before the answer.
    bridge.invoke('plugin:event|emit', {event: 'ping'}).then(function () {
      fixtureReport('next', {caught: caught});
    });
    </script>
""") % {"bridge": BRIDGE, "table": LISTENERS_OBJECT}


def peak_memory_kib(pid):
    with open(f"/proc/{pid}/status", encoding="ascii") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise RuntimeError("no VmHWM line")


class Limits(unittest.TestCase):
    def test_a_huge_call_from_a_page_granted_nothing_costs_the_shell_nothing(self):
        go = threading.Event()

        def held_go(request):
            go.wait(HOLD)
            return 200, {"Content-Type": "text/plain"}, b"go"

        with Desktop() as desktop, Fixture() as web:
            remote = f"http://localhost:{web.port}"
            web.add_page("/", f"<script>location.href = '{remote}/remote';</script>")
            web.add_page("/remote", HUGE_CALLS_PAGE)
            web.add_page("/protocol", PROTOCOL_CALL_PAGE)
            web.add_handler("/go", held_go)
            try:
                app = desktop.start()
                web.wait_for("idle", path="/remote", timeout=60)
                idle = peak_memory_kib(app.pid)
                go.set()
                data = web.wait_for("web-message", path="/remote", timeout=120)["data"]
            finally:
                go.set()
            peak = peak_memory_kib(app.pid)
            # The web message never reached the shell's process; the next call
            # is answered as ever.
            self.assertEqual(data, {"after": {"refused": REFUSED_EMIT}})
            self.assertLess(peak, 2 * idle, f"peak {peak} KiB against {idle} KiB idle")
            # Over the IPC origin the call is refused before its body is read.
            # The engine itself hands the body to the shell's process before
            # any handler of the shell runs, and holds it twice meanwhile;
            # the shell adds no copy of its own.
            data = web.wait_for("protocol", path="/protocol", timeout=120)["data"]
            self.assertEqual(data, {"refused": REFUSED_EMIT})
            growth = peak_memory_kib(app.pid) - idle
            self.assertLess(growth, ENGINE_COPIES * HUGE // 1024, f"{growth} KiB more than idle")
            self.assertTrue(app.running(), app.stderr())

    def test_a_listener_ends_with_its_page(self):
        with Desktop() as desktop, Fixture() as web:
            web.add_page("/", LISTENING_PAGE)
            web.add_route("/next", page(NEXT_PAGE), headers={"Content-Security-Policy": CSP})
            desktop.start()
            data = web.wait_for("next", path="/next", timeout=60)["data"]
            self.assertEqual(data, {"caught": []})


if __name__ == "__main__":
    unittest.main()
