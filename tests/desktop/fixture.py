"""A local stand-in for the web application, served on 127.0.0.1:47801.

Its pages report what happens in them back to the server (POST /__report),
so a test can wait for "loaded", "capture-shown" and whatever else a page
reports. Tests extend it with routes of their own:

    with Fixture() as web:
        web.add_page("/settings", "<h1>Settings</h1>")
        web.add_route("/file.bin", b"...", content_type="application/octet-stream")
        report = web.wait_for("loaded", path="/")
"""

import http.server
import json
import os
import re
import threading
import time

HOST = "127.0.0.1"


def build_port(default=47801):
    """The fixture's port: that of the front-end origin the build under test
    was configured with (QUILLO_FRONTEND_ORIGIN in $QUILLO_BUILD_DIR), so that
    builds for different ports can be tested side by side."""
    cache = os.path.join(os.environ.get("QUILLO_BUILD_DIR", ""), "CMakeCache.txt")
    try:
        with open(cache) as f:
            for line in f:
                m = re.match(r"QUILLO_FRONTEND_ORIGIN:\w+=http://127\.0\.0\.1:(\d+)/", line)
                if m:
                    return int(m.group(1))
    except OSError:
        pass
    return default


PORT = build_port()
ORIGIN = f"http://{HOST}:{PORT}"
REPORT_PATH = "/__report"

# The script every page of the fixture carries: it reports the load of the
# page and each capture-shown event, and offers report() to page code.
REPORT_SCRIPT = """
<script>
window.fixtureReport = function (event, data) {
  return fetch('%(report)s', {
    method: 'POST', keepalive: true,
    headers: {'Content-Type': 'application/json'},
    body: JSON.stringify({event: event, path: location.pathname, href: location.href,
                          title: document.title, data: data || null})
  }).catch(function () {});
};
window.addEventListener('load', function () {
  fixtureReport('loaded');
});
window.addEventListener('velmo:capture-shown', function (e) {
  fixtureReport('capture-shown', {bubbles: e.bubbles, cancelable: e.cancelable, detail: e.detail === undefined ? null : e.detail});
});
</script>
""" % {"report": REPORT_PATH}

PAGE_TEMPLATE = """<!doctype html>
<html><head><meta charset="utf-8"><title>%(title)s</title>%(script)s
<style>body{font-family:sans-serif;background:#f4f1ea;color:#222;margin:2em}</style></head>
<body>%(body)s</body></html>
"""


def page(body, title="Velmo"):
    """An HTML page with the report script."""
    return PAGE_TEMPLATE % {"title": title, "script": REPORT_SCRIPT, "body": body}


class Fixture:
    def __init__(self, host=HOST, port=PORT):
        self.host, self.port = host, port
        self.origin = f"http://{host}:{port}"
        self._routes = {}
        self._reports = []
        self._requests = []
        self._cond = threading.Condition()
        self._server = None
        self.add_page("/", "<h1>Velmo</h1><p>Fixture home page.</p>")
        self.add_page("/capture", "<h1>Quick capture</h1><textarea autofocus></textarea>", title="Velmo capture")

    # ---- routes -------------------------------------------------------
    def add_route(self, path, body, content_type="text/html; charset=utf-8", status=200, headers=None):
        """Serves fixed bytes (or text) at a path."""
        data = body.encode() if isinstance(body, str) else body
        self._routes[path] = lambda request: (status, {"Content-Type": content_type, **(headers or {})}, data)

    def add_page(self, path, body, title="Velmo"):
        self.add_route(path, page(body, title))

    def add_handler(self, path, handler):
        """handler(request) -> (status, headers dict, body bytes); request has
        .path, .method, .headers and .body."""
        self._routes[path] = handler

    # ---- reports ------------------------------------------------------
    @property
    def reports(self):
        with self._cond:
            return list(self._reports)

    @property
    def requests(self):
        with self._cond:
            return list(self._requests)

    def wait_for(self, event, timeout=60, after=0, **match):
        """The first report of the event (at index >= after) whose fields
        equal the given ones; raises TimeoutError."""
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                for report in self._reports[after:]:
                    if report["event"] == event and all(report.get(k) == v for k, v in match.items()):
                        return report
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError(f"no '{event}' report {match} within {timeout} s; got {self._reports}")
                self._cond.wait(left)

    def _record_report(self, body):
        try:
            report = json.loads(body)
        except ValueError:
            return False
        if not isinstance(report, dict) or not isinstance(report.get("event"), str):
            return False
        report["received"] = time.monotonic()
        with self._cond:
            self._reports.append(report)
            self._cond.notify_all()
        return True

    # ---- server -------------------------------------------------------
    def start(self):
        fixture = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def _serve(self):
                length = int(self.headers.get("Content-Length") or 0)
                self.body = self.rfile.read(length) if length else b""
                path = self.path.split("?", 1)[0]
                with fixture._cond:
                    fixture._requests.append((self.command, self.path))
                if path == REPORT_PATH and self.command == "POST":
                    status, headers, data = (204 if fixture._record_report(self.body) else 400), {}, b""
                elif path in fixture._routes:
                    status, headers, data = fixture._routes[path](self)
                else:
                    status, headers, data = 404, {"Content-Type": "text/plain"}, b"not found"
                self.send_response(status)
                for k, v in headers.items():
                    self.send_header(k, v)
                self.send_header("Content-Length", str(len(data)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                if self.command != "HEAD":
                    self.wfile.write(data)

            do_GET = do_POST = do_HEAD = _serve

        http.server.ThreadingHTTPServer.allow_reuse_address = True
        self._server = http.server.ThreadingHTTPServer((self.host, self.port), Handler)
        self._server.daemon_threads = True
        # Port 0 asks for any free port: the origin says which one it is.
        self.port = self._server.server_address[1]
        self.origin = f"http://{self.host}:{self.port}"
        threading.Thread(target=self._server.serve_forever, daemon=True).start()
        return self

    def stop(self):
        if self._server:
            self._server.shutdown()
            self._server.server_close()
            self._server = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
