#!/usr/bin/python3
"""A session-bus service that speaks the desktop portal's GlobalShortcuts interface as the portal
documents it (version 1): CreateSession, BindShortcuts and ListShortcuts answer through
org.freedesktop.portal.Request objects and their Response signal; sessions are
org.freedesktop.portal.Session objects that can be closed; Activated, Deactivated and
ShortcutsChanged are signals of the portal object.

Like a desktop, it keeps the trigger a user chose over an application's preferred one. The test
drives the "user" through a control interface of its own (org.mirelle.test.PortalControl):
Press(id) and Release(id) as if the keys were pressed, Rebind(id, trigger) as if the user chose
other keys in the desktop's settings. Every call it receives is printed as one JSON line."""
import json
import sys

from gi.repository import Gio, GLib

PORTAL_NAME = "org.freedesktop.portal.Desktop"
PORTAL_PATH = "/org/freedesktop/portal/desktop"

XML = """
<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession"><arg type="a{sv}" name="options" direction="in"/><arg type="o" name="handle" direction="out"/></method>
    <method name="BindShortcuts">
      <arg type="o" name="session_handle" direction="in"/><arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/><arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="request_handle" direction="out"/>
    </method>
    <method name="ListShortcuts">
      <arg type="o" name="session_handle" direction="in"/><arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="request_handle" direction="out"/>
    </method>
    <signal name="Activated"><arg type="o" name="session_handle"/><arg type="s" name="shortcut_id"/><arg type="t" name="timestamp"/><arg type="a{sv}" name="options"/></signal>
    <signal name="Deactivated"><arg type="o" name="session_handle"/><arg type="s" name="shortcut_id"/><arg type="t" name="timestamp"/><arg type="a{sv}" name="options"/></signal>
    <signal name="ShortcutsChanged"><arg type="o" name="session_handle"/><arg type="a(sa{sv})" name="shortcuts"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.mirelle.test.PortalControl">
    <method name="Press"><arg type="s" name="id" direction="in"/></method>
    <method name="Release"><arg type="s" name="id" direction="in"/></method>
    <method name="Rebind"><arg type="s" name="id" direction="in"/><arg type="s" name="trigger" direction="in"/></method>
  </interface>
</node>
"""
REQUEST_XML = """
<node>
  <interface name="org.freedesktop.portal.Request"><method name="Close"/>
    <signal name="Response"><arg type="u" name="response"/><arg type="a{sv}" name="results"/></signal>
  </interface>
</node>
"""
SESSION_XML = """
<node>
  <interface name="org.freedesktop.portal.Session"><method name="Close"/>
    <signal name="Closed"><arg type="a{sv}" name="details"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""

KEY_NAMES = {"space": "Space", "Return": "Return", "Page_Up": "PgUp", "Page_Down": "PgDown"}
MODIFIER_NAMES = {"CTRL": "Ctrl", "ALT": "Alt", "SHIFT": "Shift", "LOGO": "Meta"}


def describe(trigger):
    """The trigger as a desktop's settings would show it: "SHIFT+LOGO+space" -> "Shift+Meta+Space"."""
    if not trigger:
        return ""
    *mods, key = trigger.split("+")
    key = KEY_NAMES.get(key, key.upper() if len(key) == 1 else key)
    return "+".join([MODIFIER_NAMES.get(m, m) for m in mods] + [key])


def say(event, **fields):
    print(json.dumps({"event": event, **fields}), flush=True)


class Portal:
    def __init__(self, bus):
        self.bus = bus
        self.info = Gio.DBusNodeInfo.new_for_xml(XML)
        self.request_info = Gio.DBusNodeInfo.new_for_xml(REQUEST_XML).interfaces[0]
        self.session_info = Gio.DBusNodeInfo.new_for_xml(SESSION_XML).interfaces[0]
        self.sessions = {}  # path -> {"owner", "registration", "shortcuts": {id: description}}
        self.triggers = {}  # shortcut id -> trigger: what the "user" has bound, kept across sessions
        self.serial = 0
        for iface in self.info.interfaces:
            bus.register_object(PORTAL_PATH, iface, self.on_call, self.on_get, None)
        bus.signal_subscribe("org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", None, None, 0, self.on_owner_changed)

    # --- helpers -------------------------------------------------------------------------------
    @staticmethod
    def sender_part(sender):
        return sender[1:].replace(".", "_")

    def request(self, sender, options, answer):
        """Exports the request object, returns its path, and answers on it from the main loop."""
        self.serial += 1
        token = options.get("handle_token", "t%d" % self.serial)
        path = "/org/freedesktop/portal/desktop/request/%s/%s" % (self.sender_part(sender), token)
        registration = self.bus.register_object(path, self.request_info, lambda *a: a[-1].return_value(None), None, None)

        def respond():
            response, results = answer()
            self.bus.emit_signal(sender, path, "org.freedesktop.portal.Request", "Response",
                                 GLib.Variant("(ua{sv})", (response, results)))
            self.bus.unregister_object(registration)
            return False

        GLib.idle_add(respond)
        return path

    def shortcut_list(self, session):
        out = []
        for sid, description in session["shortcuts"].items():
            trigger = self.triggers.get(sid, "")
            out.append((sid, {"description": GLib.Variant("s", description),
                              "trigger_description": GLib.Variant("s", describe(trigger))}))
        return out

    def close_session(self, path, why):
        session = self.sessions.pop(path, None)
        if session:
            self.bus.unregister_object(session["registration"])
            say("session-closed", session=path, why=why)

    # --- the portal's interface ----------------------------------------------------------------
    def on_get(self, bus, sender, path, iface, prop):
        return GLib.Variant("u", 1)

    def on_call(self, bus, sender, path, iface, method, params, invocation):
        args = params.unpack()
        if iface == "org.mirelle.test.PortalControl":
            return self.on_control(method, args, invocation)
        if method == "CreateSession":
            (options,) = args
            self.serial += 1
            token = options.get("session_handle_token", "s%d" % self.serial)
            session_path = "/org/freedesktop/portal/desktop/session/%s/%s" % (self.sender_part(sender), token)
            say("CreateSession", sender=sender, session=session_path, options=options)

            def on_session_call(conn, snd, p, i, m, prm, inv):
                if m == "Close" and snd == self.sessions.get(p, {}).get("owner"):
                    self.close_session(p, "closed by its owner")
                inv.return_value(None)

            registration = bus.register_object(session_path, self.session_info, on_session_call,
                                               lambda *a: GLib.Variant("u", 1), None)
            self.sessions[session_path] = {"owner": sender, "registration": registration, "shortcuts": {}}
            handle = self.request(sender, options, lambda: (0, {"session_handle": GLib.Variant("s", session_path)}))
            return invocation.return_value(GLib.Variant("(o)", (handle,)))
        if method == "BindShortcuts":
            session_path, shortcuts, parent_window, options = args
            say("BindShortcuts", session=session_path, shortcuts=shortcuts, parent_window=parent_window)
            session = self.sessions.get(session_path)
            if not session or session["owner"] != sender:
                return invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "no such session")
            if session["shortcuts"]:
                return invocation.return_dbus_error("org.freedesktop.portal.Error.Failed", "shortcuts already bound in this session")
            for sid, props in shortcuts:
                session["shortcuts"][sid] = props.get("description", "")
                # A trigger the user chose before stays; else the application's preference is taken.
                self.triggers.setdefault(sid, props.get("preferred_trigger", ""))
            handle = self.request(sender, options, lambda: (0, {"shortcuts": GLib.Variant("a(sa{sv})", self.shortcut_list(session))}))
            return invocation.return_value(GLib.Variant("(o)", (handle,)))
        if method == "ListShortcuts":
            session_path, options = args
            say("ListShortcuts", session=session_path)
            session = self.sessions.get(session_path)
            if not session or session["owner"] != sender:
                return invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "no such session")
            handle = self.request(sender, options, lambda: (0, {"shortcuts": GLib.Variant("a(sa{sv})", self.shortcut_list(session))}))
            return invocation.return_value(GLib.Variant("(o)", (handle,)))
        invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def on_control(self, method, args, invocation):
        sid = args[0]
        for path, session in list(self.sessions.items()):
            if sid not in session["shortcuts"]:
                continue
            if method in ("Press", "Release"):
                signal = "Activated" if method == "Press" else "Deactivated"
                self.bus.emit_signal(session["owner"], PORTAL_PATH, "org.freedesktop.portal.GlobalShortcuts", signal,
                                     GLib.Variant("(osta{sv})", (path, sid, GLib.get_monotonic_time() // 1000, {})))
            elif method == "Rebind":
                self.triggers[sid] = args[1]
                self.bus.emit_signal(session["owner"], PORTAL_PATH, "org.freedesktop.portal.GlobalShortcuts", "ShortcutsChanged",
                                     GLib.Variant("(oa(sa{sv}))", (path, self.shortcut_list(session))))
        if method == "Rebind":
            self.triggers[sid] = args[1]
        say(method, id=sid, sessions=[p for p, s in self.sessions.items() if sid in s["shortcuts"]])
        invocation.return_value(None)

    def on_owner_changed(self, conn, sender, path, iface, signal, params):
        name, old, new = params.unpack()
        if name.startswith(":") and not new:
            for p, s in list(self.sessions.items()):
                if s["owner"] == name:
                    self.close_session(p, "owner left the bus")


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    portal = Portal(bus)  # noqa: F841 (its registrations call back into it)
    loop = GLib.MainLoop()

    def acquired(*_):
        say("ready")

    def lost(*_):
        say("name-lost")
        loop.quit()

    Gio.bus_own_name_on_connection(bus, PORTAL_NAME, Gio.BusNameOwnerFlags.NONE, acquired, lost)
    loop.run()


if __name__ == "__main__":
    sys.exit(main())
