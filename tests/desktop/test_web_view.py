"""The web views' environment on the real desktop: the GTK build under Xvfb
against the fixture web application. Keys and the wheel are real input
events from xdotool; files are dragged from a second X client (a small GTK
drag source) onto each window with the real pointer."""

import math
import os
import pathlib
import struct
import subprocess
import sys
import textwrap
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from fixture import Fixture  # noqa: E402
from harness import Desktop, run, wait_until  # noqa: E402

IDENTIFIER = "app.torvane.desktop"
MAIN_TITLE = "Quillo"
CAPTURE_TITLE = "Quick capture"
TRAY_ID = "velmo"

# Every page reports its zoom, size and language when it loads and each time
# the key "q" is pressed in it, with the other keys (but lone modifiers) and
# wheel turns it got since its last report, in order; and the files dropped
# into it.
PROBE = textwrap.dedent("""
    <script>
      var seen = [];
      function probe(why) {
        fixtureReport('probe', {why: why, width: innerWidth, height: innerHeight, ratio: devicePixelRatio,
                                scale: visualViewport ? visualViewport.scale : 1, language: navigator.language,
                                cookie: document.cookie, stored: localStorage.getItem('shared'),
                                seen: seen.splice(0)});
      }
      window.addEventListener('load', function () { probe('load'); });
      window.addEventListener('velmo:capture-shown', function () { probe('shown'); });
      document.addEventListener('keydown', function (e) {
        if (e.key === 'q') probe('key');
        else if (e.key !== 'Control' && e.key !== 'Shift') seen.push([e.key, e.ctrlKey]);
      });
      document.addEventListener('wheel', function (e) {
        seen.push([e.deltaY < 0 ? 'wheel-up' : 'wheel-down', e.ctrlKey]);
      }, {passive: true});
      document.addEventListener('dragover', function (e) { e.preventDefault(); });
      document.addEventListener('drop', function (e) {
        e.preventDefault();
        var names = [];
        for (var i = 0; i < e.dataTransfer.files.length; i++) names.push(e.dataTransfer.files[i].name);
        fixtureReport('dropped', {files: names, types: Array.from(e.dataTransfer.types), uris: e.dataTransfer.getData('text/uri-list')});
      });
    </script>
    <div style="position:fixed;inset:0"></div>
""")
MAIN_PAGE = "<h1>Velmo</h1>" + PROBE
CAPTURE_PAGE = "<h1>Quick capture</h1>" + PROBE
SET_COOKIE_PAGE = PROBE + """<script>
  document.cookie = 'shared=from-main; max-age=3600; path=/';
  localStorage.setItem('shared', 'stored-by-main');
  fixtureReport('set');
</script>"""
MEDIA_PAGE = """<audio id="tone" src="/tone.wav"></audio>
<script>
  var tone = document.getElementById('tone');
  tone.addEventListener('playing', function () { fixtureReport('playing', {paused: tone.paused}); });
  tone.play().catch(function (e) { fixtureReport('refused', {error: String(e && e.name)}); });
</script>"""

# A second X client offering a file to drag, from a window at the top left.
DRAG_SOURCE = textwrap.dedent("""
    import sys
    import gi
    gi.require_version("Gdk", "3.0")
    gi.require_version("Gtk", "3.0")
    from gi.repository import Gdk, Gtk
    uri = sys.argv[1]
    window = Gtk.Window(title="drag source")
    window.set_default_size(160, 160)
    window.move(0, 0)
    box = Gtk.EventBox()
    window.add(box)
    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [Gtk.TargetEntry.new("text/uri-list", 0, 0)],
                        Gdk.DragAction.COPY)
    box.connect("drag-data-get", lambda w, ctx, data, info, time: data.set_uris([uri]))
    box.connect("drag-begin", lambda *a: print("begin", flush=True))
    box.connect("drag-failed", lambda w, ctx, result: print("failed", int(result), flush=True) or False)
    box.connect("drag-end", lambda *a: print("end", flush=True))
    window.connect("map-event", lambda *a: print("ready", flush=True))
    window.show_all()
    Gtk.main()
""")


# What the page gets of the zoom chords and Ctrl with the wheel below: every
# key, with Ctrl held, then the turns up and the turns down, with Ctrl held.
# The engine may split one turn of the wheel into several wheel events (more
# of them on a loaded machine), so the turns are compared as runs.
ZOOM_KEYS = [[k, True] for k in ("+", "+", "=", "-", "-", "-", "0", "+", "-")]
ZOOM_TURNS = [["wheel-up", True], ["wheel-down", True]]


def runs(inputs):
    """The inputs with repeats in a row taken as one."""
    return [x for i, x in enumerate(inputs) if i == 0 or inputs[i - 1] != x]


def tone_wav(seconds=3, rate=8000):
    """A generated 440 Hz tone as a WAV file."""
    samples = b"".join(struct.pack("<h", int(8000 * math.sin(2 * math.pi * 440 * i / rate)))
                       for i in range(seconds * rate))
    header = b"RIFF" + struct.pack("<I", 36 + len(samples)) + b"WAVEfmt " + struct.pack(
        "<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16) + b"data" + struct.pack("<I", len(samples))
    return header + samples


def key(*keys):
    run(["xdotool", "key", *keys])


class WebViewOnTheDesktop(unittest.TestCase):
    def setUp(self):
        self.desktop = self.enterContext(Desktop())
        self.web = self.enterContext(Fixture())
        self.web.add_page("/", MAIN_PAGE)
        self.web.add_page("/capture", CAPTURE_PAGE, title="Velmo capture")

    def start(self, extra_env=None):
        self.app = self.desktop.start(extra_env=extra_env)
        self.main = self.desktop.wait_window(MAIN_TITLE, pid=self.app.pid)
        self.web.wait_for("loaded", path="/")
        self.web.wait_for("loaded", path="/capture")
        self.item = self.desktop.tray.wait_item(TRAY_ID)

    def wait_probe(self, path, why, after):
        """The data of the first probe of the page for `why` at index >= after."""
        while True:
            report = self.web.wait_for("probe", path=path, after=after)
            if report["data"]["why"] == why:
                return report["data"]
            after = self.web.reports.index(report) + 1

    def show_capture(self):
        """Shows the capture window from the tray; its handle and the probe
        its page sends when told it was shown."""
        reports = len(self.web.reports)
        self.desktop.tray.click(self.item, self.desktop.tray.menu(self.item)[0]["label"])
        window = self.desktop.wait_window(CAPTURE_TITLE, pid=self.app.pid, timeout=15)
        return window, self.wait_probe("/capture", "shown", reports)

    def probe(self, window, path):
        """Focuses the window and asks its page for a probe; the keys sent
        before it have been handled when it arrives."""
        run(["xdotool", "windowactivate", "--sync", str(window)], check=False)
        wait_until(lambda: self.desktop.active_window() == window, 10, "the window focused")
        reports = len(self.web.reports)
        key("q")
        return self.wait_probe(path, "key", reports)

    def own_windows(self):
        out = run(["xdotool", "search", "--onlyvisible", "--pid", str(self.app.pid), "--name", ""], check=False)
        return sorted(int(w) for w in out.stdout.split())

    def test_zoom_keys_and_developer_tools_change_nothing_in_either_window(self):
        # WebKitGTK binds no zoom keys and no inspector keys of its own: these
        # keys reach the page, as they were pressed, and change nothing; the
        # inspector would only be reachable from the context menu.
        self.start()
        for window, path in ((self.main, "/"), (None, "/capture")):
            if window is None:
                window, _ = self.show_capture()
            before = self.probe(window, path)
            x, y, width, height = self.desktop.geometry(window)
            run(["xdotool", "mousemove", "--sync", str(x + width // 2), str(y + height // 2)])
            key("ctrl+plus", "ctrl+plus", "ctrl+equal", "ctrl+minus", "ctrl+minus", "ctrl+minus", "ctrl+0",
                "ctrl+KP_Add", "ctrl+KP_Subtract")
            run(["xdotool", "keydown", "ctrl", "click", "--repeat", "3", "4", "click", "--repeat", "2", "5",
                 "keyup", "ctrl"])
            after_zoom = self.probe(window, path)
            seen = after_zoom["seen"]
            self.assertEqual(seen[:len(ZOOM_KEYS)], ZOOM_KEYS, path)
            self.assertEqual(runs(seen[len(ZOOM_KEYS):]), ZOOM_TURNS, (path, seen))
            for field in ("width", "height", "ratio", "scale"):
                self.assertEqual(after_zoom[field], before[field], (path, field, before, after_zoom))

            windows = self.own_windows()
            key("F12")
            key("ctrl+shift+i")
            after_tools = self.probe(window, path)
            self.assertEqual(after_tools["seen"], [["F12", False], ["I", True]], path)
            # No inspector: neither docked in the page nor in a window of its own.
            self.assertEqual((after_tools["width"], after_tools["height"]), (before["width"], before["height"]))
            self.assertEqual(self.own_windows(), windows)

            # The page's context menu is there, and its last entry is the
            # page's reload, not an inspector.
            reports = len(self.web.reports)
            run(["xdotool", "click", "3"])
            wait_until(lambda: len(self.own_windows()) > len(windows), 10, "the context menu")
            key("Up", "Return")
            self.wait_probe(path, "load", reports)
            wait_until(lambda: self.own_windows() == windows, 10, "the context menu closed")
            after_menu = self.probe(window, path)
            self.assertEqual((after_menu["width"], after_menu["height"]), (before["width"], before["height"]))
        self.assertTrue(self.app.running(), self.app.stderr())

    def test_media_plays_without_a_user_gesture(self):
        # The machine has no sound card: the user's sound goes nowhere.
        with open(os.path.join(self.desktop.home, ".asoundrc"), "w") as f:
            f.write("pcm.!default { type null }\n")
        self.web.add_route("/tone.wav", tone_wav(), content_type="audio/wav")
        self.web.add_page("/", MEDIA_PAGE)
        self.start()
        playing = self.web.wait_for("playing", path="/")
        self.assertEqual(playing["data"], {"paused": False})
        self.assertNotIn("refused", [r["event"] for r in self.web.reports])

    def test_both_windows_share_one_profile_under_the_local_data_folder(self):
        self.web.add_page("/", SET_COOKIE_PAGE)
        self.start()
        self.web.wait_for("set", path="/")
        _, shown = self.show_capture()
        self.assertIn("shared=from-main", shown["cookie"])
        self.assertEqual(shown["stored"], "stored-by-main")
        profile = os.path.join(self.desktop.env["XDG_DATA_HOME"], IDENTIFIER)
        wait_until(lambda: os.path.isfile(os.path.join(profile, "data", "cookies.sqlite")), 20, "the cookie file")
        self.assertTrue(os.path.isdir(os.path.join(profile, "data", "localstorage")), os.listdir(profile))
        # Nothing of the engine's lands beside the profile (the window
        # manager and the graphics driver keep caches of their own).
        others = {IDENTIFIER, "openbox", "mesa_shader_cache"}
        for base in ("XDG_DATA_HOME", "XDG_CACHE_HOME"):
            folder = self.desktop.env[base]
            self.assertEqual([n for n in os.listdir(folder) if n not in others], [], folder)

    def test_the_users_locale_reaches_the_page(self):
        # The machine has the C locale only: the language comes from LANGUAGE,
        # which the C library honours in any locale but C itself.
        self.start(extra_env={"LANGUAGE": "fr_CA:en", "LC_ALL": "", "LC_MESSAGES": "", "LANG": "C.UTF-8"})
        for path in ("/", "/capture"):
            self.assertEqual(self.wait_probe(path, "load", 0)["language"], "fr-CA")

    def drag_file_onto(self, window, path):
        """Drags the file from the drag source onto the window's middle; the
        source's last line ("end", or "failed" first)."""
        source = subprocess.Popen([sys.executable, "-c", DRAG_SOURCE, pathlib.Path(path).as_uri()], stdout=subprocess.PIPE,
                                  text=True, env=self.desktop.env)
        self.addCleanup(source.wait, 5)
        self.addCleanup(source.terminate)
        self.addCleanup(source.stdout.close)
        self.assertEqual(source.stdout.readline().strip(), "ready")
        sx, sy, sw, sh = self.desktop.geometry(
            wait_until(lambda: (self.desktop.windows("drag source") or [None])[0], 10, "the drag source"))
        tx, ty, tw, th = self.desktop.geometry(window)
        run(["xdotool", "mousemove", "--sync", str(sx + sw // 2), str(sy + sh // 2), "mousedown", "1"])
        for step in range(1, 6):
            run(["xdotool", "mousemove", "--sync", str(sx + sw // 2 + 4 * step), str(sy + sh // 2 + 4 * step)])
        self.assertEqual(source.stdout.readline().strip(), "begin")
        for step in range(1, 11):
            run(["xdotool", "mousemove", "--sync", str(sx + (tx + tw // 2 - sx) * step // 10),
                 str(sy + (ty + th // 2 - sy) * step // 10)])
        run(["xdotool", "mousemove", "--sync", str(tx + tw // 2 + 3), str(ty + th // 2 + 3), "mouseup", "1"])
        lines = []
        while not lines or lines[-1] != "end":
            lines.append(source.stdout.readline().strip())
        return lines

    def test_dropped_files_reach_the_main_page_but_not_the_capture_page(self):
        dropped = os.path.join(self.desktop.home, "dropped-note.txt")
        with open(dropped, "w") as f:
            f.write("a note\n")
        self.start()
        reports = len(self.web.reports)
        self.assertEqual(self.drag_file_onto(self.main, dropped), ["end"])
        # The page's own drop handler sees the dragged file's address type
        # (WebKitGTK hands pages no File objects for drops from another
        # X client here).
        report = self.web.wait_for("dropped", path="/", after=reports)
        self.assertIn("text/uri-list", report["data"]["types"])

        capture, _ = self.show_capture()
        reports = len(self.web.reports)
        # The framework takes the drop (the source sees it accepted) ...
        self.assertEqual(self.drag_file_onto(capture, dropped), ["end"])
        # ... and the page never sees it: a probe after the drop comes first.
        probe = self.probe(capture, "/capture")
        self.assertIsNotNone(probe)
        self.assertNotIn("dropped", [r["event"] for r in self.web.reports[reports:]])
        self.assertTrue(self.app.running(), self.app.stderr())


if __name__ == "__main__":
    unittest.main()
