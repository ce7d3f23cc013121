#!/usr/bin/python3
"""A keyring on the session bus that is of no use, under every name by which QtKeychain reaches one
(the Secret Service through libsecret where that is installed, else KWallet):

    fake_secret_service.py silent    never answers a call (a locked keyring whose prompt nobody answers)
    fake_secret_service.py refuse    answers every call with an error (unlock denied)

Prints "ready" once it owns the names; runs until it is ended.
"""
import sys

import dbus
import dbus.lowlevel
import dbus.mainloop.glib
from gi.repository import GLib

NAMES = ("org.freedesktop.secrets", "org.kde.kwalletd", "org.kde.kwalletd5", "org.kde.kwalletd6")


def main():
    mode = sys.argv[1]
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    held = []  # calls left unanswered stay referenced

    def on_message(connection, message):
        if message.get_type() != dbus.lowlevel.MESSAGE_TYPE_METHOD_CALL or message.get_destination() not in (
                NAMES + (connection.get_unique_name(),)):
            return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED
        if mode == "silent":
            held.append(message)
        else:
            connection.send_message(dbus.lowlevel.ErrorMessage(
                message, "org.freedesktop.DBus.Error.AccessDenied", "Access to the keyring was denied"))
        return dbus.lowlevel.HANDLER_RESULT_HANDLED

    bus.add_message_filter(on_message)
    for name in NAMES:
        if bus.request_name(name, dbus.bus.NAME_FLAG_DO_NOT_QUEUE) != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
            sys.exit("cannot own " + name)
    print("ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
