"""Runs one desktop test in a network namespace of its own.

The program's front-end origin, and so the fixture server's port, is fixed
when the program is built. Each desktop test therefore runs where it has the
loopback interface to itself: a new network namespace (unshare -n, or with a
user namespace, unshare -rn, where the machine allows it) with only its own
loopback up, so the fixed port is free in every test and two test runs on one
machine never meet. The X display is reached through its socket file, which
namespaces do not hide. Where no namespace can be made the test runs as it
is, on the machine's loopback.

    isolated.py test_foundation.py [args...]
"""

import fcntl
import os
import socket
import struct
import subprocess
import sys

INSIDE = "QUILLO_DESKTOP_ISOLATED"
SIOCGIFFLAGS, SIOCSIFFLAGS, IFF_UP = 0x8913, 0x8914, 0x1


def loopback_up():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        request = struct.pack("16sH14s", b"lo", 0, bytes(14))
        flags = struct.unpack("16sH", fcntl.ioctl(s, SIOCGIFFLAGS, request)[:18])[1]
        fcntl.ioctl(s, SIOCSIFFLAGS, struct.pack("16sH14s", b"lo", flags | IFF_UP, bytes(14)))


def namespace_command():
    """The unshare command that works here, or None."""
    for command in (["unshare", "-n"], ["unshare", "-rn"]):
        try:
            if subprocess.run([*command, "true"], capture_output=True).returncode == 0:
                return command
        except OSError:
            return None
    return None


def main():
    test = sys.argv[1:]
    if not test:
        sys.exit("usage: isolated.py TEST [ARGS...]")
    if os.environ.get(INSIDE) == "1":
        loopback_up()
    else:
        command = namespace_command()
        if command:
            env = dict(os.environ, **{INSIDE: "1"})
            os.execvpe(command[0], [*command, sys.executable, os.path.abspath(__file__), *test], env)
        print("isolated.py: no network namespace here; the test shares the machine's loopback",
              file=sys.stderr)
    os.execv(sys.executable, [sys.executable, *test])


if __name__ == "__main__":
    main()
