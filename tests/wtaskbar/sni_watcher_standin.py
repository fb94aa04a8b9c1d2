#!/usr/bin/python3
"""A stand-in StatusNotifierWatcher for tests, on the session bus. It owns
org.kde.StatusNotifierWatcher and answers the property
IsStatusNotifierHostRegistered as MODE says:
  host    a boolean, true
  nohost  a boolean, false until told "register"
  wrong   the string "yes"
  number  the integer 1
  error   a D-Bus error
  hang    never
It prints "ready" once it owns the name and "get" at each question, and
reads commands on its standard input, one a line: "register" and
"unregister" change the answer (to a boolean) and send the signal
StatusNotifierHostRegistered or ...Unregistered. It also answers
org.vantrelix.Test.Ping at once, so that a caller knows that every answer
sent before it has arrived. Ends at the end of its input.

usage: sni_watcher_standin.py MODE
"""
import sys

import dbus
import dbus.exceptions
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
PROPERTIES = "org.freedesktop.DBus.Properties"


def say(line):
    print(line, flush=True)


class Watcher(dbus.service.Object):
    def __init__(self, bus, mode):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.mode = mode
        self.registered = mode == "host"
        self.hung = []  # the answers that never go

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v",
                         async_callbacks=("reply", "error"))
    def Get(self, interface, name, reply, error):
        say("get")
        if name != "IsStatusNotifierHostRegistered" or self.mode == "error":
            error(dbus.exceptions.DBusException("no such property",
                                                name="org.freedesktop.DBus.Error.UnknownProperty"))
        elif self.mode == "hang":
            self.hung.append(reply)
        elif self.mode == "wrong":
            reply(dbus.String("yes"))
        elif self.mode == "number":
            reply(dbus.Int32(1))
        else:
            reply(dbus.Boolean(self.registered))

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostUnregistered(self):
        pass

    @dbus.service.method("org.vantrelix.Test", in_signature="", out_signature="")
    def Ping(self):
        pass


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus, sys.argv[1])
    name = dbus.service.BusName(WATCHER, bus, do_not_queue=True)
    loop = GLib.MainLoop()

    def command(source, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        if line.strip() == "register":
            watcher.mode, watcher.registered = "nohost", True
            watcher.StatusNotifierHostRegistered()
        elif line.strip() == "unregister":
            watcher.mode, watcher.registered = "nohost", False
            watcher.StatusNotifierHostUnregistered()
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, command)
    say("ready")
    loop.run()
    del name


if __name__ == "__main__":
    main()
