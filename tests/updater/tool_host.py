#!/usr/bin/env python3
"""Runs a test program with the build machine's tools within its reach.

    tool_host.py <program> [<argument>...]

The update tests make keys and signatures with minisign, certificates with
openssl, and serve them with tests/updater/https_server.py: programs of the
build machine, which a Windows test program running under wine cannot start
and wait for. This host listens on a local port, named to the program in
QUILLO_TOOL_HOST, and answers one request per connection, each a line of
JSON answered by a line of JSON. Every request carries the secret of this
run, named to the program in QUILLO_TOOL_HOST_TOKEN, as "token": the port is
open to every local program, and a request without it runs nothing.

    {"run": "<shell command>"}   -> {"status": <exit status>, "output": "..."}
    {"serve": [<argument>...]}   -> {"id": <n>, "line": "<its first line>"}
                                    https_server.py started with the arguments
    {"stop": <n>}                -> {} once that server has ended

Servers still running when the program ends are stopped; the host exits
with the program's status.
"""

import hmac
import json
import os
import secrets
import socketserver
import subprocess
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))

TOKEN = secrets.token_hex(32)

servers = {}
servers_lock = threading.Lock()


def stop(server):
    server.terminate()
    server.wait()


class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        try:
            request = json.loads(self.rfile.readline())
        except ValueError:
            request = None
        if not isinstance(request, dict) or not hmac.compare_digest(str(request.get("token", "")), TOKEN):
            answer = {"error": "refused: not this run's token"}
        elif "run" in request:
            done = subprocess.run(["/bin/sh", "-c", request["run"]], stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
            answer = {"status": done.returncode, "output": done.stdout.decode("utf-8", "replace")}
        elif "serve" in request:
            server = subprocess.Popen([sys.executable, os.path.join(HERE, "https_server.py")] + request["serve"],
                                      stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
            line = server.stdout.readline().decode().strip()
            with servers_lock:
                servers[server.pid] = server
            answer = {"id": server.pid, "line": line}
        elif "stop" in request:
            with servers_lock:
                server = servers.pop(request["stop"], None)
            if server:
                stop(server)
            answer = {}
        else:
            answer = {"error": "unknown request"}
        self.wfile.write((json.dumps(answer) + "\n").encode())


class Host(socketserver.ThreadingTCPServer):
    daemon_threads = True


def main():
    with Host(("127.0.0.1", 0), Handler) as host:
        threading.Thread(target=host.serve_forever, daemon=True).start()
        env = dict(os.environ, QUILLO_TOOL_HOST=str(host.server_address[1]), QUILLO_TOOL_HOST_TOKEN=TOKEN)
        status = subprocess.call(sys.argv[1:], env=env)
        host.shutdown()
    with servers_lock:
        for server in servers.values():
            stop(server)
    sys.exit(status)


if __name__ == "__main__":
    main()
