"""Runs the desktop build of quillo the way a user's session would.

Desktop gives each test a private home (HOME and the XDG folders in a
temporary folder), a private X display (an Xvfb server of its own, so no
window of another test or session is ever found) with a window manager on
it, a private D-Bus session with a tray watcher in it (sni_host.py), and
helpers that look at windows as a person would: by title, their geometry and
state, and screenshots.

    with Desktop() as desktop, Fixture() as web:
        app = desktop.start()
        web.wait_for("loaded", path="/")
        window = desktop.wait_window("Quillo", pid=app.pid)
"""

import fcntl
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from sni_host import READY_LINE, TrayHost  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
# A line of the program's own: a bracketed component tag, then the text.
OWN_LINE = re.compile(r"^\[[a-z0-9_-]+\] ")
# The window manager of the private display: it honours the EWMH and Motif
# hints (keep-above, skip-taskbar, allowed actions).
WINDOW_MANAGER = ["openbox", "--sm-disable"]
# The private display's screen.
SCREEN = "1920x1080x24"
# The display numbers the sessions take, away from the ones people and other
# tools commonly use; each is claimed by a lock file of the harness's own.
DISPLAY_NUMBERS = range(120, 520)
DISPLAY_CLAIM = "/tmp/.quillo-desktop-display-{}.lock"


def build_dir():
    path = os.environ.get("QUILLO_BUILD_DIR")
    if not path:
        raise RuntimeError("QUILLO_BUILD_DIR is not set (the build folder with src/quillo)")
    return os.path.abspath(path)


def artifact_path(name):
    """A path for screenshots and logs that outlive the test's temporary home."""
    folder = os.path.join(build_dir(), "desktop-artifacts")
    os.makedirs(folder, exist_ok=True)
    return os.path.join(folder, name)


def run(args, check=True, **kw):
    return subprocess.run(args, check=check, capture_output=True, text=True, **kw)


def wait_until(predicate, timeout, what, interval=0.1):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"{what} not within {timeout} s")
        time.sleep(interval)


def distinct_colours(path):
    """The number of colours in an image: a flat surface has one."""
    return int(run(["identify", "-format", "%k", path]).stdout.strip())


def file_lines(path):
    """The lines of a text file; none while it does not exist."""
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return f.read().splitlines()


class Process:
    """A started quillo: its pid, exit code and standard error."""

    def __init__(self, popen, stderr_path):
        self.popen = popen
        self.pid = popen.pid
        self.stderr_path = stderr_path

    def running(self):
        return self.popen.poll() is None

    def wait(self, timeout):
        return self.popen.wait(timeout)

    def stderr(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def foreign_lines(self):
        """Lines of standard error that are not the program's own (library
        warnings and criticals)."""
        return [line for line in self.stderr().splitlines() if line.strip() and not OWN_LINE.match(line)]

    def stop(self):
        if self.running():
            self.popen.send_signal(signal.SIGTERM)
            try:
                self.popen.wait(5)
            except subprocess.TimeoutExpired:
                self.popen.kill()
                self.popen.wait()


class Desktop:
    def __init__(self, keep_home=False):
        self.keep_home = keep_home
        self.processes = []
        self._helpers = []
        # The caller's DISPLAY, kept while this session's own one is set.
        self._outer_display = None
        self._display_set = False
        self._display_claim = None
        self.home = None

    # ---- session -------------------------------------------------------
    def __enter__(self):
        # A session that fails half-way stops what it had started, so no
        # helper outlives the test holding its output open.
        try:
            self._start_session()
        except BaseException:
            self.__exit__(*sys.exc_info())
            raise
        return self

    def _start_session(self):
        self._start_display()
        self.home = tempfile.mkdtemp(prefix="quillo-desktop-")
        self.env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "DBUS_"))}
        self.env["HOME"] = self.home
        for var, sub in (("XDG_CONFIG_HOME", ".config"), ("XDG_DATA_HOME", ".local/share"),
                         ("XDG_CACHE_HOME", ".cache"), ("XDG_STATE_HOME", ".local/state"),
                         ("XDG_RUNTIME_DIR", "runtime")):
            path = os.path.join(self.home, sub)
            os.makedirs(path, mode=0o700, exist_ok=True)
            self.env[var] = path
        self.env["NO_AT_BRIDGE"] = "1"
        self._start_bus()
        self._start_watcher()
        self._start_window_manager()
        self.tray = TrayHost(self.bus_address)

    def __exit__(self, *exc):
        for p in self.processes:
            p.stop()
        foreign = [(p.pid, line) for p in self.processes for line in p.foreign_lines()]
        for helper in reversed(self._helpers):
            if helper.poll() is None:
                helper.terminate()
                try:
                    helper.wait(5)
                except subprocess.TimeoutExpired:
                    helper.kill()
                    helper.wait()
            if helper.stdout:
                helper.stdout.close()
        if self._display_set:
            if self._outer_display is not None:
                os.environ["DISPLAY"] = self._outer_display
            else:
                os.environ.pop("DISPLAY", None)
            self._display_set = False
        # Given up only once its server has ended.
        if self._display_claim:
            self._display_claim.close()
            self._display_claim = None
        if self.home and not self.keep_home:
            shutil.rmtree(self.home, ignore_errors=True)
        # Standard error holds the program's own lines only; a failing test
        # keeps its own error.
        if foreign and not any(exc):
            raise AssertionError("standard error holds lines not of the program: " +
                                 "; ".join(f"{pid}: {line}" for pid, line in foreign))

    @staticmethod
    def _claim_display():
        """A display number no other session of the harness holds and no X
        server (nor a server's leftovers) uses, with the claim's open lock
        file. Xvfb cannot be left to find a free number itself: it probes
        numbers by their sockets, and a test in a network namespace of its
        own sees none of another namespace's abstract sockets, so two tests
        took the same number and their clients met the wrong server."""
        for number in DISPLAY_NUMBERS:
            try:
                claim = open(DISPLAY_CLAIM.format(number), "a")
            except OSError:  # another user's claim file
                continue
            try:
                fcntl.flock(claim, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except BlockingIOError:
                claim.close()
                continue
            if os.path.exists(f"/tmp/.X{number}-lock") or os.path.exists(f"/tmp/.X11-unix/X{number}"):
                claim.close()
                continue
            return number, claim
        raise RuntimeError("no free display number")

    def _start_display(self):
        """An Xvfb server of this session's own, on a display number the
        session claimed; it names its display once it accepts clients. Every X
        client of the test (the program, xdotool, xprop ...) reaches it
        through DISPLAY, by its socket file, which namespaces do not hide."""
        claimed, self._display_claim = self._claim_display()
        read, write = os.pipe()
        try:
            xvfb = subprocess.Popen(["Xvfb", f":{claimed}", "-displayfd", str(write), "-screen", "0", SCREEN,
                                     "-nolisten", "tcp", "-nolisten", "local"],
                                    pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        finally:
            os.close(write)
        self._helpers.insert(0, xvfb)
        with os.fdopen(read) as numbers:
            number = numbers.readline().strip()
        if number != str(claimed):
            raise RuntimeError("Xvfb did not start")
        self._outer_display = os.environ.get("DISPLAY")
        os.environ["DISPLAY"] = f":{number}"
        self._display_set = True

    def _start_bus(self):
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=self.env)
        self._helpers.append(bus)
        self.bus_address = bus.stdout.readline().strip()
        if not self.bus_address:
            raise RuntimeError("dbus-daemon gave no address")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address

    def _start_watcher(self):
        watcher = subprocess.Popen([sys.executable, os.path.join(HERE, "sni_host.py"), self.bus_address],
                                   stdout=subprocess.PIPE, text=True, env=self.env)
        self._helpers.append(watcher)
        line = watcher.stdout.readline().strip()
        if line != READY_LINE:
            raise RuntimeError(f"the tray watcher did not start: {line!r}")

    def _start_window_manager(self):
        log_path = os.path.join(self.home, "window-manager.log")
        with open(log_path, "w") as log:
            wm = subprocess.Popen(WINDOW_MANAGER, stdout=subprocess.DEVNULL, stderr=log, env=self.env)
        self._helpers.append(wm)
        # A loaded machine may take long to start it; one that ended will not.
        wait_until(lambda: wm.poll() is not None or self.window_manager_running(), 120, "the window manager")
        if wm.poll() is not None:
            with open(log_path) as log:
                raise RuntimeError(f"the window manager ended with status {wm.returncode}: {log.read().strip()}")

    @staticmethod
    def window_manager_running():
        # The root's check window must exist and name itself: a window manager
        # that has gone leaves the root property behind.
        def check_window(*where):
            out = run(["xprop", *where, "_NET_SUPPORTING_WM_CHECK"], check=False).stdout
            return out.split("window id #", 1)[1].strip() if "window id #" in out else None
        window = check_window("-root")
        return window is not None and check_window("-id", window) == window

    # ---- the program ---------------------------------------------------
    def start(self, *args, extra_env=None):
        exe = os.path.join(build_dir(), "src", "quillo")
        stderr_path = os.path.join(self.home, f"quillo-{len(self.processes)}.stderr")
        env = dict(self.env, **(extra_env or {}))
        with open(stderr_path, "w") as stderr:
            popen = subprocess.Popen([exe, *args], stdout=subprocess.DEVNULL, stderr=stderr, env=env,
                                     cwd=self.home)
        process = Process(popen, stderr_path)
        self.processes.append(process)
        return process

    # ---- the user's default applications ------------------------------
    DEFAULT_HANDLER_ID = "quillo-test-handler.desktop"

    def install_default_handler(self, record, types):
        """Makes a recorder the user's default application for the types
        (MIME types, x-scheme-handler/<scheme> among them): each address it
        is started with is appended to the file `record`, one a line."""
        recorder = os.path.join(self.home, "record-open")
        with open(recorder, "w") as f:
            f.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{record}"\n')
        os.chmod(recorder, stat.S_IRWXU)
        applications = os.path.join(self.env["XDG_DATA_HOME"], "applications")
        os.makedirs(applications, exist_ok=True)
        with open(os.path.join(applications, self.DEFAULT_HANDLER_ID), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\n"
                    f"Exec={recorder} %u\nMimeType={';'.join(types)};\n")
        with open(os.path.join(self.env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n" + "".join(f"{t}={self.DEFAULT_HANDLER_ID}\n" for t in types))

    # ---- windows ---------------------------------------------------------
    def windows(self, title, pid=None, visible_only=True):
        """Ids of the windows whose title is exactly `title`."""
        # Every condition must hold (xdotool matches any one by default).
        args = ["xdotool", "search", "--all"]
        if visible_only:
            args.append("--onlyvisible")
        if pid is not None:
            args += ["--pid", str(pid)]
        args += ["--name", "^" + title.replace(".", r"\.") + "$"]
        out = run(args, check=False).stdout.split()
        return [int(w) for w in out]

    def wait_window(self, title, pid=None, timeout=30):
        return wait_until(lambda: (self.windows(title, pid) or [None])[0], timeout, f"a window '{title}'")

    def wait_window_gone(self, title, pid=None, timeout=15):
        wait_until(lambda: not self.windows(title, pid), timeout, f"window '{title}' hidden")

    @staticmethod
    def geometry(window):
        """(x, y, width, height) of the window's content, in root coordinates."""
        out = run(["xwininfo", "-id", str(window)]).stdout
        values = {}
        for line in out.splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    @staticmethod
    def title(window):
        return run(["xdotool", "getwindowname", str(window)]).stdout.rstrip("\n")

    @staticmethod
    def x_property(window, name):
        return run(["xprop", "-id", str(window), name], check=False).stdout.strip()

    @staticmethod
    def close(window):
        """Asks the window manager to close the window (the title bar's close
        button): the program gets WM_DELETE_WINDOW."""
        run(["wmctrl", "-i", "-c", hex(window)])

    @staticmethod
    def active_window():
        out = run(["xdotool", "getactivewindow"], check=False).stdout.strip()
        return int(out) if out else None

    @staticmethod
    def screenshot(name, window=None):
        """Saves a PNG of the screen (or of one window) among the artifacts."""
        path = artifact_path(name)
        run(["import", "-window", str(window) if window else "root", path])
        return path
