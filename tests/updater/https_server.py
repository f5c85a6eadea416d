#!/usr/bin/env python3
"""A local HTTPS file server for the update tests.

Usage: https_server.py ROOT CERT KEY LOG

Serves the files under ROOT on 127.0.0.1 (a free port, printed on the first
line of standard output). ROOT/routes.json, read on every request, may map a
path to {"status": N} (an empty answer with that status) or to
{"redirect": "/other"} (any URL) or to {"hold_until": "NAME"} (the answer waits
until the file ROOT/NAME exists, at most a minute). The file at a path may
also be served badly:
  {"announce_length": N}  announces N bytes, sends the file and closes;
  {"stall_after": K}      sends the first K bytes of the file, then nothing;
  {"trickle_every": S}    sends the file one byte every S seconds.
For the last two the server notes how long the client stayed after the
headers before it closed the connection (at most a minute), as one JSON line
{"path": ..., "seconds": ...} in LOG.closed. Every request is appended to LOG
as one JSON line with its path and headers. The server ends by itself after
ten minutes or when its parent process is gone.
"""
import http.server
import json
import os
import select
import ssl
import sys
import threading
import time

ROOT, CERT, KEY, LOG = sys.argv[1:5]
LIFETIME_SECONDS = 600
HOLD_SECONDS = 60
CHUNK = 1 << 20


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        with open(LOG, "a", encoding="utf-8") as log:
            log.write(json.dumps({"path": self.path, "headers": dict(self.headers.items())}) + "\n")
        path = self.path.split("?", 1)[0]
        routes = {}
        routes_file = os.path.join(ROOT, "routes.json")
        if os.path.exists(routes_file):
            with open(routes_file, encoding="utf-8") as f:
                routes = json.load(f)
        route = routes.get(path)
        if route and "redirect" in route:
            self.send_response(302)
            self.send_header("Location", route["redirect"])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if route and "hold_until" in route:
            gate = os.path.join(ROOT, route["hold_until"])
            deadline = time.monotonic() + HOLD_SECONDS
            while not os.path.exists(gate) and time.monotonic() < deadline:
                time.sleep(0.02)
        if route and "status" in route:
            self.send_response(route["status"])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        file = os.path.realpath(os.path.join(ROOT, path.lstrip("/")))
        if not file.startswith(os.path.realpath(ROOT) + os.sep) or not os.path.isfile(file):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        size = os.path.getsize(file)
        self.send_response(200)
        self.send_header("Content-Length", str(route.get("announce_length", size) if route else size))
        self.end_headers()
        if route and ("stall_after" in route or "trickle_every" in route):
            self.serve_slowly(path, file, route)
            return
        if route and "announce_length" in route:
            self.close_connection = True
        with open(file, "rb") as f:
            while True:
                block = f.read(CHUNK)
                if not block:
                    break
                self.wfile.write(block)

    def serve_slowly(self, path, file, route):
        with open(file, "rb") as f:
            data = f.read()
        start = time.monotonic()
        if "stall_after" in route:
            self.wfile.write(data[: route["stall_after"]])
            data, every = b"", HOLD_SECONDS
        else:
            every = route["trickle_every"]
        sock = self.connection
        while time.monotonic() - start < HOLD_SECONDS:
            readable, _, _ = select.select([sock], [], [], every)
            if readable:
                break  # the client closed the connection (or wrote, which it never does)
            if data:
                try:
                    self.wfile.write(data[:1])
                except OSError:
                    break
                data = data[1:]
        with open(LOG + ".closed", "a", encoding="utf-8") as log:
            log.write(json.dumps({"path": path, "seconds": time.monotonic() - start}) + "\n")
        self.close_connection = True

    def log_message(self, *args):
        pass


def watchdog(parent):
    start = time.monotonic()
    while time.monotonic() - start < LIFETIME_SECONDS and os.getppid() == parent:
        time.sleep(0.5)
    os._exit(0)


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(CERT, KEY)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=watchdog, args=(os.getppid(),), daemon=True).start()
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
