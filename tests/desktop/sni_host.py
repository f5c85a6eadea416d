"""A tray host for desktop tests, working as a desktop panel does.

Run as a program (python3 sni_host.py) on a session bus, it owns
org.kde.StatusNotifierWatcher: tray icons register with it, it keeps the
list of registered items and drops those whose owner leaves the bus.

TrayHost, used by the tests, is the panel's reading side: it lists the
watcher's items, reads an item's properties and its com.canonical.dbusmenu
menu (AboutToShow, GetLayout) and clicks an entry (Event "clicked").
"""

import os
import sys
import time

from gi.repository import Gio, GLib

WATCHER_NAME = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
WATCHER_INTERFACE = "org.kde.StatusNotifierWatcher"
ITEM_INTERFACE = "org.kde.StatusNotifierItem"
MENU_INTERFACE = "com.canonical.dbusmenu"
DEFAULT_ITEM_PATH = "/StatusNotifierItem"
READY_LINE = "watcher ready"

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>
"""


# ---- the watcher (a program of its own) ---------------------------------

def serve(address):
    bus = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)
    items = []  # "bus-name/object-path", in order of registration
    info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]

    def emit(signal, args):
        bus.emit_signal(None, WATCHER_PATH, WATCHER_INTERFACE, signal, args)

    def on_call(conn, sender, path, iface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            service = params.unpack()[0]
            # An object path names an item of the caller; a bus name the
            # item at the default path of that name.
            item = sender + service if service.startswith("/") else service + DEFAULT_ITEM_PATH
            if item not in items:
                items.append(item)
                emit("StatusNotifierItemRegistered", GLib.Variant("(s)", (item,)))
        elif method == "RegisterStatusNotifierHost":
            emit("StatusNotifierHostRegistered", None)
        invocation.return_value(None)

    def on_get(conn, sender, path, iface, prop):
        if prop == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", items)
        if prop == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        if prop == "ProtocolVersion":
            return GLib.Variant("i", 0)
        return None

    def on_owner_changed(conn, sender, path, iface, signal, params):
        name, old, new = params.unpack()
        if new:
            return
        for item in [i for i in items if i.split("/", 1)[0] in (name, old)]:
            items.remove(item)
            emit("StatusNotifierItemUnregistered", GLib.Variant("(s)", (item,)))

    bus.register_object(WATCHER_PATH, info, on_call, on_get, None)
    bus.signal_subscribe("org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                         "/org/freedesktop/DBus", None, Gio.DBusSignalFlags.NONE, on_owner_changed)
    bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                  GLib.Variant("(su)", (WATCHER_NAME, 4)), None, Gio.DBusCallFlags.NONE, -1, None)
    print(READY_LINE, flush=True)
    GLib.MainLoop().run()


# ---- the panel's reading side -------------------------------------------

class TrayHost:
    def __init__(self, address):
        self.bus = Gio.DBusConnection.new_for_address_sync(
            address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)

    def _call(self, name, path, iface, method, args=None, reply=None, timeout_ms=5000):
        result = self.bus.call_sync(name, path, iface, method, args, GLib.VariantType(reply) if reply else None,
                                    Gio.DBusCallFlags.NONE, timeout_ms, None)
        return result.unpack() if result is not None else None

    def _property(self, name, path, iface, prop):
        return self._call(name, path, "org.freedesktop.DBus.Properties", "Get",
                          GLib.Variant("(ss)", (iface, prop)), "(v)")[0]

    def items(self):
        return self._property(WATCHER_NAME, WATCHER_PATH, WATCHER_INTERFACE, "RegisteredStatusNotifierItems")

    def wait_item(self, item_id, timeout=30):
        """The registered item whose Id property is item_id: (bus name, path)."""
        deadline = time.monotonic() + timeout
        while True:
            for item in self.items():
                name, path = item.split("/", 1)
                try:
                    if self.property((name, "/" + path), "Id") == item_id:
                        return name, "/" + path
                except GLib.Error:
                    pass
            if time.monotonic() > deadline:
                raise TimeoutError(f"no tray item '{item_id}' within {timeout} s; registered: {self.items()}")
            time.sleep(0.1)

    def property(self, item, prop):
        name, path = item
        return self._property(name, path, ITEM_INTERFACE, prop)

    def menu(self, item):
        """The item's menu as a list of entries: dicts with id, label,
        enabled, type ("standard" or "separator"), toggle ("checkmark" or
        None) and checked, in display order."""
        name, _ = item
        menu_path = self.property(item, "Menu")
        try:
            self._call(name, menu_path, MENU_INTERFACE, "AboutToShow", GLib.Variant("(i)", (0,)), "(b)")
        except GLib.Error:
            pass  # optional for a menu that is always ready
        _, layout = self._call(name, menu_path, MENU_INTERFACE, "GetLayout",
                               GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
        _, _, children = layout
        entries = []
        for child in children:
            entry_id, props, _ = child
            if not props.get("visible", True):
                continue
            entries.append({
                "id": entry_id,
                "label": props.get("label", "").replace("__", "\0").replace("_", "").replace("\0", "_"),
                "enabled": props.get("enabled", True),
                "type": props.get("type", "standard"),
                "toggle": props.get("toggle-type") or None,
                "checked": props.get("toggle-state", 0) == 1,
            })
        return entries

    def click(self, item, label):
        """Clicks the menu entry with the label, as a panel does."""
        name, _ = item
        menu_path = self.property(item, "Menu")
        for entry in self.menu(item):
            if entry["label"] == label:
                self._call(name, menu_path, MENU_INTERFACE, "Event",
                           GLib.Variant("(isvu)", (entry["id"], "clicked", GLib.Variant("i", 0),
                                                   int(time.time()) & 0xffffffff)))
                return entry
        raise KeyError(f"no menu entry '{label}'")


if __name__ == "__main__":
    serve(sys.argv[1] if len(sys.argv) > 1 else os.environ["DBUS_SESSION_BUS_ADDRESS"])
