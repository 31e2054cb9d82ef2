#!/usr/bin/python3
"""A desktop notification service (org.freedesktop.Notifications) for the session bus in
DBUS_SESSION_BUS_ADDRESS that records what it is asked to show.

    notification_recorder.py RECORD_FILE

Prints "ready" once it owns the name. Each Notify call is appended to RECORD_FILE as one
JSON line {id, app_name, summary, body, actions}. A line "click ID" on standard input
invokes the notification's default action, as a click on it does."""

import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>
"""
PATH = "/org/freedesktop/Notifications"
NAME = "org.freedesktop.Notifications"


class Recorder:
    def __init__(self, record_file: str):
        self.record_file = record_file
        self.next_id = 1
        self.connection = None

    def call(self, connection, sender, path, interface, method, params, invocation):
        if method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["actions", "body"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("recorder", "plenora", "1", "1.2")))
        elif method == "Notify":
            app_name, replaces, _icon, summary, body, actions, _hints, _timeout = params.unpack()
            nid = replaces or self.next_id
            self.next_id = max(self.next_id, nid + 1)
            with open(self.record_file, "a") as f:
                f.write(json.dumps({"id": nid, "app_name": app_name, "summary": summary,
                                    "body": body, "actions": list(actions)}) + "\n")
            invocation.return_value(GLib.Variant("(u)", (nid,)))
        elif method == "CloseNotification":
            (nid,) = params.unpack()
            self.emit("NotificationClosed", GLib.Variant("(uu)", (nid, 3)))
            invocation.return_value(None)

    def emit(self, signal: str, value) -> None:
        self.connection.emit_signal(None, PATH, NAME, signal, value)

    def on_input(self, channel, _condition):
        line = channel.readline()
        if not line:
            loop.quit()
            return False
        words = line.split()
        if len(words) == 2 and words[0] == "click":
            self.emit("ActionInvoked", GLib.Variant("(us)", (int(words[1]), "default")))
        return True


recorder = Recorder(sys.argv[1])
loop = GLib.MainLoop()


def on_bus(connection, _name):
    recorder.connection = connection
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]
    connection.register_object(PATH, info, recorder.call, None, None)


def on_name(_connection, _name):
    print("ready", flush=True)


Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, on_bus, on_name,
                 lambda *_: loop.quit())
stdin = GLib.IOChannel.unix_new(sys.stdin.fileno())
GLib.io_add_watch(stdin, GLib.PRIORITY_DEFAULT, GLib.IOCondition.IN | GLib.IOCondition.HUP,
                  recorder.on_input)
loop.run()
