"""A stand-in file manager on the session bus: owns org.freedesktop.FileManager1
and appends every ShowItems / ShowFolders URI to a record file, one a line.

Run as: python3 file_manager.py RECORD_FILE (with DBUS_SESSION_BUS_ADDRESS set).
It writes "ready" to standard output once the name is owned."""

import sys

from gi.repository import Gio, GLib

NAME = "org.freedesktop.FileManager1"
PATH = "/org/freedesktop/FileManager1"
INTERFACE_XML = """
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems"><arg type="as" name="uris" direction="in"/><arg type="s" name="startup_id" direction="in"/></method>
    <method name="ShowFolders"><arg type="as" name="uris" direction="in"/><arg type="s" name="startup_id" direction="in"/></method>
    <method name="ShowItemProperties"><arg type="as" name="uris" direction="in"/><arg type="s" name="startup_id" direction="in"/></method>
  </interface>
</node>
"""


def main():
    record = sys.argv[1]
    loop = GLib.MainLoop()
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE_XML).interfaces[0]

    def on_call(_conn, _sender, _path, _iface, method, params, invocation):
        uris, _startup = params.unpack()
        with open(record, "a", encoding="utf-8") as f:
            for uri in uris:
                f.write(f"{method} {uri}\n")
        invocation.return_value(None)

    def on_bus(conn, _name):
        conn.register_object(PATH, info, on_call, None, None)

    def on_name(_conn, _name):
        print("ready", flush=True)

    def on_lost(_conn, _name):
        print("name lost", file=sys.stderr, flush=True)
        loop.quit()

    Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, on_bus, on_name, on_lost)
    loop.run()


if __name__ == "__main__":
    main()
