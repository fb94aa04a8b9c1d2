#!/usr/bin/python3
"""A stand-in desktop notification service for tests: it owns
org.freedesktop.Notifications on the session bus and appends one line per
Notify call to LOG:  notify<TAB>APP<TAB>SUMMARY<TAB>BODY
and after it the icon it came with:  icon<TAB>APP_ICON<TAB>IMAGE_PATH<TAB>IMAGE_DATA
(the image-path hint; the image-data hint as WIDTHxHEIGHT; empty when absent).
It writes "ready" to LOG once it owns the name. Runs until killed.

A notification that offers actions adds the line
  actions<TAB>ID<TAB>KEY=LABEL KEY=LABEL...
and, while the file LOG.invoke holds an action key, the service answers it
as a user would: it emits ActionInvoked(ID, KEY) a moment later (and logs
"invoked<TAB>ID<TAB>KEY"). It offers the "actions" capability.

usage: notify_standin.py LOG
"""
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

INTERFACE = "org.freedesktop.Notifications"


class Notifications(dbus.service.Object):
    def __init__(self, bus, log):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.log = log
        self.count = 0

    @dbus.service.method(INTERFACE, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        self.count += 1
        fields = [str(x).replace("\t", " ").replace("\n", " ") for x in (app, summary, body)]
        self.log.write("notify\t" + "\t".join(fields) + "\n")
        image = hints.get("image-data")
        size = "%dx%d" % (image[0], image[1]) if image is not None else ""
        self.log.write("icon\t%s\t%s\t%s\n" % (icon, hints.get("image-path", ""), size))
        if actions:
            pairs = [f"{actions[i]}={actions[i + 1]}" for i in range(0, len(actions) - 1, 2)]
            self.log.write(f"actions\t{self.count}\t" + " ".join(pairs) + "\n")
            self.invoke_later(self.count, [str(a) for a in actions[0::2]])
        self.log.flush()
        return dbus.UInt32(self.count)

    def invoke_later(self, notification_id, keys):
        try:
            with open(self.log.name + ".invoke", encoding="utf-8") as f:
                key = f.read().strip()
        except OSError:
            return
        if key not in keys:
            return

        def invoke():
            self.log.write(f"invoked\t{notification_id}\t{key}\n")
            self.log.flush()
            self.ActionInvoked(dbus.UInt32(notification_id), key)
            return False

        # After the Notify answer has reached the program, as a click would.
        GLib.timeout_add(200, invoke)

    @dbus.service.signal(INTERFACE, signature="us")
    def ActionInvoked(self, notification_id, action_key):
        pass

    @dbus.service.method(INTERFACE, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["body", "actions"]

    @dbus.service.method(INTERFACE, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("notify-standin", "vantrelix-tests", "1", "1.2")

    @dbus.service.method(INTERFACE, in_signature="u", out_signature="")
    def CloseNotification(self, notification_id):
        pass


def main():
    log = open(sys.argv[1], "a", encoding="utf-8")
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(INTERFACE, bus, do_not_queue=True)
    Notifications(bus, log)
    log.write("ready\n")
    log.flush()
    GLib.MainLoop().run()
    del name


if __name__ == "__main__":
    main()
