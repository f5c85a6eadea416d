"""Which page a call is judged as, tried as a hostile page would: a frame of
another site or an opaque origin inside the front end's page, a remote page
whose navigation is redirected to the front end, and a frame served by some
local port under a private protocol's loopback name. Each call is judged by
the document that sent it, never by the page holding it, nor by a navigation
still pending."""

import json
import os
import sys
import textwrap
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from fixture import Fixture, page  # noqa: E402
from harness import Desktop  # noqa: E402

BRIDGE = "__SHELL_BRIDGE__"
REFUSED_TITLE = "Command plugin:window|title not allowed by ACL"
# A header name that is not a token: the page's request to the IPC origin
# fails at once, and its bridge re-sends the call as a web message.
NOT_A_TOKEN = "bad header"
# The IPC origin blocked by the page's own policy: every call goes by web
# message (the fixture's reports stay allowed).
CSP = "default-src 'self' 'unsafe-inline'"
# How long a held request of the fixture waits for the test at most.
HOLD = 120

# A frame's call over web messages: an emit the page listens to. It tells
# the page once the call has been posted.
FRAME_SCRIPT = textwrap.dedent("""
    <script>
    var b = window['%(bridge)s'];
    if (b) b.invoke('plugin:event|emit', {event: 'frame-emit', payload: '%(name)s'},
                    {headers: {'%(bad)s': '1'}}).catch(function () {});
    // The call is posted once the failed request's promise has settled.
    setTimeout(function () { parent.postMessage({posted: '%(name)s', bridge: !!b}, '*'); }, 0);
    </script>
""")


def js_text(text):
    """A JavaScript string literal of the text, safe inside a script element."""
    return json.dumps(text).replace("</", "<\\/")


def frame_script(name):
    return FRAME_SCRIPT % {"bridge": BRIDGE, "name": name, "bad": NOT_A_TOKEN}


# The front end's page: it listens to the frames' event, waits until both
# frames have posted, then makes a web-message call of its own; its answer
# comes after anything the frames' calls made the page run.
FRAMES_PAGE = textwrap.dedent("""
    <script>
    var bridge = window['%(bridge)s'];
    var hits = [], posted = [];
    var listening = bridge.invoke('plugin:event|listen', {event: 'frame-emit', target: {kind: 'Any'},
      handler: bridge.transformCallback(function (e) { hits.push(e.payload); })});
    window.addEventListener('message', function (e) {
      posted.push(e.data);
      if (posted.length < 2) return;
      listening.then(function () {
        return bridge.invoke('plugin:event|emit', {event: 'sync'}, {headers: {'%(bad)s': '1'}});
      }).then(function () {
        fixtureReport('frames', {hits: hits, posted: posted});
      });
    });
    function addFrames() {
      var cross = document.createElement('iframe');
      cross.src = '%(other)s/frame';
      document.body.appendChild(cross);
      var sandboxed = document.createElement('iframe');
      sandboxed.setAttribute('sandbox', 'allow-scripts');
      sandboxed.srcdoc = %(srcdoc)s;
      document.body.appendChild(sandboxed);
    }
    listening.then(addFrames);
    </script>
""")

# A frame of a loopback name of a private protocol, served by a local port,
# reads the window's title over the IPC origin.
LOOPBACK_FRAME = textwrap.dedent("""
    <script>
    window['%(bridge)s'].invoke('plugin:window|title').then(
      function (title) { parent.postMessage({title: title}, '*'); },
      function (e) { parent.postMessage({refused: String(e)}, '*'); });
    </script>
""") % {"bridge": BRIDGE}
LOOPBACK_PAGE = textwrap.dedent("""
    <script>
    window.addEventListener('message', function (e) { fixtureReport('loopback-frame', e.data); });
    </script>
    <iframe src="%(frame)s"></iframe>
""")

# A remote page (the account host) that reads the window's title by web
# message over and over, and navigates to its own server's address that
# redirects to the front end; the target is held while the old page runs.
REMOTE_PAGE = textwrap.dedent("""
    <script>
    var bridge = window['%(bridge)s'];
    var calls = 0, leaving = false;
    function read() {
      bridge.invoke('plugin:window|title').then(function (t) { return {title: t}; },
                                                function (e) { return {refused: String(e)}; })
        .then(function (result) {
          fixtureReport('title', {n: calls++, leaving: leaving, result: result});
          if (!leaving) { leaving = true; location.href = '/redirect'; }
          setTimeout(read, 10);
        });
    }
    read();
    </script>
""") % {"bridge": BRIDGE}


class CallsAreJudgedByTheirDocument(unittest.TestCase):
    def setUp(self):
        self.desktop = self.enterContext(Desktop())
        self.web = self.enterContext(Fixture())

    def test_frames_of_other_origins_are_not_their_page(self):
        # Another site's frame and a sandboxed frame with an opaque origin,
        # both made to call by web message.
        other = self.enterContext(Fixture(host="127.0.0.2", port=0))
        other.add_route("/", "")
        other.add_page("/frame", frame_script("cross-origin"))
        self.web.add_page("/", FRAMES_PAGE % {"bridge": BRIDGE, "bad": NOT_A_TOKEN, "other": other.origin,
                                              "srcdoc": js_text(frame_script("sandboxed"))})
        self.desktop.start()
        data = self.web.wait_for("frames", path="/", timeout=60)["data"]
        self.assertEqual(sorted(p["posted"] for p in data["posted"]), ["cross-origin", "sandboxed"])
        self.assertTrue(all(p["bridge"] for p in data["posted"]), data)
        # Neither frame's emit ran as the page's: the listener heard nothing.
        self.assertEqual(data["hits"], [])

    def test_a_frame_on_a_loopback_port_is_no_local_page(self):
        local = self.enterContext(Fixture(port=0))
        local.add_page("/frame", LOOPBACK_FRAME)
        frame = f"http://asset.localhost:{local.port}/frame"
        self.web.add_page("/", LOOPBACK_PAGE % {"frame": frame})
        self.desktop.start()
        data = self.web.wait_for("loopback-frame", path="/", timeout=60)["data"]
        self.assertEqual(data, {"refused": REFUSED_TITLE})

    def test_a_remote_page_stays_remote_while_redirected_to_the_front_end(self):
        held, release = threading.Event(), threading.Event()

        def hold(request):
            held.set()
            release.wait(HOLD)
            return 200, {"Content-Type": "text/html; charset=utf-8"}, page("<p>Front end</p>").encode()

        remote = f"http://localhost:{self.web.port}"
        self.web.add_page("/", f"<script>location.href = '{remote}/remote';</script>")
        self.web.add_route("/remote", page(REMOTE_PAGE), headers={"Content-Security-Policy": CSP})
        self.web.add_route("/redirect", "", status=302, headers={"Location": f"{self.web.origin}/held"})
        self.web.add_handler("/held", hold)
        try:
            self.desktop.start()
            self.web.wait_for("title", path="/remote", timeout=60)
            self.assertTrue(held.wait(60), "the redirect's target was never requested")
            # The old page goes on calling while its navigation is pending.
            after = len(self.web.reports)
            for _ in range(10):
                last = self.web.wait_for("title", path="/remote", after=after, timeout=60)
                after = self.web.reports.index(last) + 1
        finally:
            release.set()
        titles = [r["data"]["result"] for r in self.web.reports if r["event"] == "title"]
        self.assertGreaterEqual(len(titles), 11)
        self.assertEqual([t for t in titles if t != {"refused": REFUSED_TITLE}], [])


if __name__ == "__main__":
    unittest.main()
