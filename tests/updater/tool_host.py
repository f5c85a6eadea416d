#!/usr/bin/env python3
"""Runs a test program with the build machine's tools within its reach.

    tool_host.py <program> [<argument>...]

The update tests make keys and signatures with minisign, certificates with
openssl, and serve them with tests/updater/https_server.py: programs of the
build machine, which a Windows test program running under wine cannot start
and wait for. This host listens on a local port, named to the program in
QUILLO_TOOL_HOST, and answers one request per connection, each a line of
JSON answered by a line of JSON:

    {"run": "<shell command>"}   -> {"status": <exit status>, "output": "..."}
    {"serve": [<argument>...]}   -> {"id": <n>, "line": "<its first line>"}
                                    https_server.py started with the arguments
    {"stop": <n>}                -> {} once that server has ended

Servers still running when the program ends are stopped; the host exits
with the program's status.
"""

import json
import os
import socketserver
import subprocess
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))

servers = {}
servers_lock = threading.Lock()


def stop(server):
    server.terminate()
    server.wait()


class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        request = json.loads(self.rfile.readline())
        if "run" in request:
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
        env = dict(os.environ, QUILLO_TOOL_HOST=str(host.server_address[1]))
        status = subprocess.call(sys.argv[1:], env=env)
        host.shutdown()
    with servers_lock:
        for server in servers.values():
            stop(server)
    sys.exit(status)


if __name__ == "__main__":
    main()
