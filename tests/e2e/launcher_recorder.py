#!/usr/bin/python3
"""A dock's ear on the session bus in DBUS_SESSION_BUS_ADDRESS: records every
com.canonical.Unity.LauncherEntry Update signal, as Ubuntu's dock, Dash to Dock and KDE
Plasma's task manager read them (any sender, any object path).

    launcher_recorder.py RECORD_FILE

Prints "ready" once the bus has its match rule. Each signal is appended to RECORD_FILE as
one JSON line {"app_uri": ..., "path": ..., "properties": {...}}."""

import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

record_file = sys.argv[1]


def on_update(_connection, _sender, path, _interface, _signal, params):
    if params.get_type_string() != "(sa{sv})":
        return
    app_uri, properties = params.unpack()
    with open(record_file, "a") as f:
        f.write(json.dumps({"app_uri": app_uri, "path": path, "properties": properties}) + "\n")


bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
bus.signal_subscribe(None, "com.canonical.Unity.LauncherEntry", "Update", None, None,
                     Gio.DBusSignalFlags.NONE, on_update)
# A call answered by the bus comes after the match rule it was sent behind.
bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId",
              None, None, Gio.DBusCallFlags.NONE, -1, None)
print("ready", flush=True)
GLib.MainLoop().run()
