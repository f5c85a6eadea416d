"""What a page's calls may cost the shell and how long what they made lives:
a very large call, post or request to the IPC origin from a page granted
nothing leaves the shell's memory about where it was, and a listener ends
with the page that registered it."""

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
TOO_LARGE = "the call exceeds the size limit of 16777216 bytes"
IPC_ORIGIN = "ipc://localhost"
HUGE = 256 * 1024 * 1024
HOLD = 120

# A remote page (the account host: the main window grants it nothing). Once
# the test has taken the shell's idle figure, and let it go on, it turns the
# sender to web messages (a call whose request cannot be made) and makes a
# call of 256 MiB through the bridge and a post of 256 MiB of its own to the
# host's ipc object, then a small call; then two requests of 256 MiB of its
# own to the IPC origin, at the command's address, bare and with a made-up
# ticket; then, on the next page, a call of 256 MiB over the IPC origin.
HUGE_CALLS_PAGE = textwrap.dedent("""
    <script>
    var bridge = window['%(bridge)s'];
    function outcome(p) { return p.then(function (v) { return {value: v}; }, function (e) { return {refused: String(e)}; }); }
    var result = {};
    function request(address) {
      return fetch(address, {method: 'POST', body: new Uint8Array(%(huge)d)}).then(
        function (r) { return {status: r.status}; }, function (e) { return {refused: e.name}; });
    }
    outcome(bridge.invoke('plugin:window|title')).then(function () {
      return fixtureReport('idle');
    }).then(function () {
      return fetch('/go');
    }).then(function () {
      return outcome(bridge.invoke('plugin:event|emit', {event: 'turn'}, {headers: {'%(bad)s': '1'}}));
    }).then(function (turn) {
      result.turn = turn;
      var text = 'a'.repeat(%(huge)d);
      var huge = outcome(bridge.invoke('plugin:event|emit', {event: 'huge', payload: text}));
      window.ipc.postMessage(text);
      text = null;
      return huge;
    }).then(function (huge) {
      result.huge = huge;
      return outcome(bridge.invoke('plugin:event|emit', {event: 'after'}));
    }).then(function (after) {
      result.after = after;
      return request('%(ipc)s/plugin%%3Aevent%%7Cemit');
    }).then(function (raw) {
      result.raw = raw;
      return request('%(ipc)s/plugin%%3Aevent%%7Cemit?' + '0'.repeat(32));
    }).then(function (forged) {
      result.forged = forged;
      return fixtureReport('web-message', result);
    }).then(function () {
      location.href = '/protocol';
    });
    </script>
""") % {"bridge": BRIDGE, "huge": HUGE, "bad": NOT_A_TOKEN, "ipc": IPC_ORIGIN}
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
            # The sender refuses the call in the page, the page's own post
            # and request stop in the page's process; the next call is
            # answered as ever. None of it reached the shell's process.
            self.assertEqual(data, {
                "turn": {"refused": REFUSED_EMIT},
                "huge": {"refused": TOO_LARGE},
                "after": {"refused": REFUSED_EMIT},
                "raw": {"refused": "TypeError"},
                "forged": {"refused": "TypeError"},
            })
            self.assertLess(peak, 2 * idle, f"peak {peak} KiB against {idle} KiB idle")
            # Over the IPC origin too the sender refuses the call before its
            # body is sent.
            data = web.wait_for("protocol", path="/protocol", timeout=120)["data"]
            self.assertEqual(data, {"refused": TOO_LARGE})
            peak = peak_memory_kib(app.pid)
            self.assertLess(peak, 2 * idle, f"peak {peak} KiB against {idle} KiB idle")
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
