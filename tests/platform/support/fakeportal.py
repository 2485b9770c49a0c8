#!/usr/bin/python3
"""A scripted freedesktop desktop portal for the portal client tests.

Owns org.freedesktop.portal.Desktop on the bus whose address is the first argument and offers
Screenshot and GlobalShortcuts as the test configures them through org.vimbrel.test.FakePortal:
Configure(a{sv}) changes the answers, Log() gives every call as JSON, Activate(s) presses a bound
shortcut. Answers are sent before the method's reply, as a fast portal may do, so a client that
subscribes to its request only after the call loses them.
"""

import json
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
SCREENSHOT = "org.freedesktop.portal.Screenshot"
SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts"
REQUEST = "org.freedesktop.portal.Request"
SESSION = "org.freedesktop.portal.Session"
PROPERTIES = "org.freedesktop.DBus.Properties"
CONTROL = "org.vimbrel.test.FakePortal"

CODES = {"success": 0, "cancelled": 1, "error": 2}


def plain(value):
    """A D-Bus value as JSON can hold it."""
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Dictionary, dict)):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, (int, float)):
        return value
    return str(value)


def sender_part(sender):
    return sender.lstrip(":").replace(".", "_")


class Request(dbus.service.Object):
    def __init__(self, portal, path):
        super().__init__(portal.connection, path)
        self.portal = portal
        self.path = path

    @dbus.service.signal(REQUEST, signature="ua{sv}")
    def Response(self, code, results):
        pass

    @dbus.service.method(REQUEST, in_signature="", out_signature="")
    def Close(self):
        self.portal.log.append({"call": "Close", "path": self.path})
        self.remove_from_connection()


class Session(dbus.service.Object):
    def __init__(self, portal, path):
        super().__init__(portal.connection, path)
        self.portal = portal
        self.path = path

    @dbus.service.method(SESSION, in_signature="", out_signature="")
    def Close(self):
        self.portal.log.append({"call": "SessionClose", "path": self.path})
        if self.portal.session == self.path:
            self.portal.session = None
        self.remove_from_connection()


class PermissionStore(dbus.service.Object):
    """The desktop's permission store, holding what the test sets as the screenshot permission of
    programs that are not sandboxed (app id "")."""

    def __init__(self, connection, portal):
        super().__init__(connection, "/org/freedesktop/impl/portal/PermissionStore")
        self.portal = portal

    @dbus.service.method("org.freedesktop.impl.portal.PermissionStore", in_signature="ss",
                         out_signature="a{sas}v")
    def Lookup(self, table, entry):
        permission = str(self.portal.config.get("screenshot_permission", ""))
        if table != "screenshot" or entry != "screenshot" or not permission:
            raise dbus.exceptions.DBusException(
                "No entry for %s" % entry, name="org.freedesktop.portal.Error.NotFound")
        return (dbus.Dictionary({"": dbus.Array([permission], signature="s")}, signature="sas"),
                dbus.Byte(0, variant_level=1))


class Portal(dbus.service.Object):
    def __init__(self, connection):
        super().__init__(connection, PATH)
        self.log = []
        self.session = None
        self.config = {
            "screenshot_version": 2,  # 0: Screenshot not offered
            "targets": 1 | 2 | 8,  # AvailableTargets from version 3 on
            "response": "success",  # success, cancelled, error or none
            "uri": "",
            "shortcuts_version": 0,  # 0: GlobalShortcuts not offered
            "bind_response": "success",
            "grant": [],  # the shortcut ids granted; others are refused
            # As KDE Plasma 5.27: CreateSession binds the shortcuts of its options at once and
            # answers with them; those in "keyless" get an empty trigger (held elsewhere).
            "create_binds": False,
            "keyless": [],
            # "dict": BindShortcuts answers its "shortcuts" as a{sv} (id → trigger), not a(sa{sv}).
            "shortcuts_shape": "list",
            # The screenshot permission in the permission store: "", "yes" or "no".
            "screenshot_permission": "",
        }
        self.bound = []

    def answer(self, sender, options, mode, results):
        token = str(options.get("handle_token", "t%d" % len(self.log)))
        path = "%s/request/%s/%s" % (PATH, sender_part(sender), token)
        request = Request(self, path)
        if mode in CODES:
            request.Response(dbus.UInt32(CODES[mode]), dbus.Dictionary(
                results if mode == "success" else {}, signature="sv"))
            request.remove_from_connection()
        return dbus.ObjectPath(path)

    # Properties

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        screenshot = int(self.config["screenshot_version"])
        shortcuts = int(self.config["shortcuts_version"])
        if interface == SCREENSHOT and screenshot > 0:
            if name == "version":
                return dbus.UInt32(screenshot)
            if name == "AvailableTargets" and screenshot >= 3:
                return dbus.UInt32(int(self.config["targets"]))
        if interface == SHORTCUTS and shortcuts > 0 and name == "version":
            return dbus.UInt32(shortcuts)
        raise dbus.exceptions.DBusException(
            "No such property %s.%s" % (interface, name),
            name="org.freedesktop.DBus.Error.InvalidArgs")

    # Screenshot

    @dbus.service.method(SCREENSHOT, in_signature="sa{sv}", out_signature="o",
                         sender_keyword="sender")
    def Screenshot(self, parent, options, sender=None):
        if int(self.config["screenshot_version"]) <= 0:
            raise dbus.exceptions.DBusException(
                "No Screenshot here", name="org.freedesktop.DBus.Error.UnknownMethod")
        self.log.append({"call": "Screenshot", "options": plain(options)})
        return self.answer(sender, options, self.config["response"],
                           {"uri": dbus.String(self.config["uri"])})

    # GlobalShortcuts

    def offersShortcuts(self):
        if int(self.config["shortcuts_version"]) <= 0:
            raise dbus.exceptions.DBusException(
                "No GlobalShortcuts here", name="org.freedesktop.DBus.Error.UnknownMethod")

    @dbus.service.method(SHORTCUTS, in_signature="a{sv}", out_signature="o",
                         sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        self.offersShortcuts()
        self.log.append({"call": "CreateSession", "options": plain(options)})
        path = "%s/session/%s/%s" % (PATH, sender_part(sender),
                                     options.get("session_handle_token", "s"))
        Session(self, path)
        self.session = path
        self.bound = []
        results = {"session_handle": dbus.String(path)}
        if self.config["create_binds"]:
            self.bound = [
                dbus.Struct((dbus.String(sid), dbus.Dictionary(
                    {"description": props.get("description", ""),
                     "trigger_description": "" if str(sid) in self.config["keyless"]
                     else props.get("preferred_trigger", "")}, signature="sv")))
                for sid, props in options.get("shortcuts", [])]
            results["shortcuts"] = dbus.Array(self.bound, signature="(sa{sv})")
        return self.answer(sender, options, "success", results)

    @dbus.service.method(SHORTCUTS, in_signature="oa{sv}", out_signature="o",
                         sender_keyword="sender")
    def ListShortcuts(self, session, options, sender=None):
        self.offersShortcuts()
        self.log.append({"call": "ListShortcuts", "session": str(session)})
        return self.answer(sender, options, "success",
                           {"shortcuts": dbus.Array(self.bound, signature="(sa{sv})")})

    @dbus.service.method(SHORTCUTS, in_signature="oa(sa{sv})sa{sv}", out_signature="o",
                         sender_keyword="sender")
    def BindShortcuts(self, session, shortcuts, parent, options, sender=None):
        self.offersShortcuts()
        self.log.append({"call": "BindShortcuts", "session": str(session),
                         "shortcuts": plain(shortcuts)})
        granted = dbus.Array([
            dbus.Struct((dbus.String(sid), dbus.Dictionary(
                {"description": props.get("description", ""),
                 "trigger_description": props.get("preferred_trigger", "")}, signature="sv")))
            for sid, props in shortcuts if str(sid) in self.config["grant"]
        ], signature="(sa{sv})")
        if self.config["shortcuts_shape"] == "dict":
            return self.answer(sender, options, self.config["bind_response"], {
                "shortcuts": dbus.Dictionary({sid: props["trigger_description"]
                                              for sid, props in granted}, signature="sv")})
        if self.config["bind_response"] == "success":
            self.bound = list(granted)
        return self.answer(sender, options, self.config["bind_response"],
                           {"shortcuts": granted})

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Activated(self, session, shortcut, timestamp, options):
        pass

    # Control

    @dbus.service.method(CONTROL, in_signature="a{sv}", out_signature="")
    def Configure(self, changes):
        for key, value in changes.items():
            self.config[str(key)] = plain(value)

    @dbus.service.method(CONTROL, in_signature="", out_signature="s")
    def Log(self):
        return json.dumps(self.log)

    @dbus.service.method(CONTROL, in_signature="", out_signature="")
    def ClearLog(self):
        self.log = []

    @dbus.service.method(CONTROL, in_signature="s", out_signature="b")
    def Activate(self, shortcut):
        if not self.session:
            return False
        self.Activated(dbus.ObjectPath(self.session), shortcut, dbus.UInt64(0),
                       dbus.Dictionary({}, signature="sv"))
        return True


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(sys.argv[1])
    portal = Portal(bus)
    store = PermissionStore(bus, portal)
    bus.request_name(NAME)
    bus.request_name("org.freedesktop.impl.portal.PermissionStore")
    GLib.MainLoop().run()
    del portal, store


if __name__ == "__main__":
    main()
