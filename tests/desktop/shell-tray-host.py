#!/usr/bin/python3
"""A minimal tray host for the desktop tests: owns org.kde.StatusNotifierWatcher on the session
bus and prints one line "<bus name> <object path>" for every item that registers.

With --panel it also shows the first item as panel hosts do: it reads the item's IconName and
IconThemePath, looks the icon up in the icon theme and draws it on a dark and a light panel strip
(recoloured to each strip's text colour, as hosts do with symbolic icons) in a window named
"tray-panel", then prints "icon <IconName> <resolved file>"."""
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""
items = []
PANEL = "--panel" in sys.argv[1:]
if PANEL:
    gi.require_version("Gtk", "3.0")
    gi.require_version("Gdk", "3.0")
    from gi.repository import Gdk, Gtk  # noqa: E402


def on_call(connection, sender, path, interface, method, params, invocation):
    if method == "RegisterStatusNotifierItem":
        service = params.unpack()[0]
        # Items register either a bus name or an object path on their own connection.
        name, obj = (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")
        items.append(f"{name}{obj}")
        print(name, obj, flush=True)
        connection.emit_signal(None, path, interface, "StatusNotifierItemRegistered", GLib.Variant("(s)", (f"{name}{obj}",)))
        if PANEL and len(items) == 1:
            GLib.timeout_add(300, lambda: show_panel(connection, name, obj) and False)
    invocation.return_value(None)


def panel_strip(icon_name, theme_path, background, foreground):
    theme = Gtk.IconTheme.get_default()
    if theme_path:
        theme.append_search_path(theme_path)
    colour = Gdk.RGBA()
    colour.parse(foreground)
    box = Gtk.Box(orientation=Gtk.Orientation.HORIZONTAL, spacing=14)
    box.set_border_width(8)
    resolved = ""
    for size in (22, 44):  # an ordinary panel and a doubled one
        info = theme.lookup_icon(icon_name, size, Gtk.IconLookupFlags.FORCE_SIZE)
        if info is None:
            continue
        resolved = info.get_filename()
        pixbuf, _ = info.load_symbolic(colour, None, None, None)
        box.pack_start(Gtk.Image.new_from_pixbuf(pixbuf), False, False, 0)
    label = Gtk.Label(label="Mirelle")
    box.pack_start(label, False, False, 0)
    css = Gtk.CssProvider()
    css.load_from_data(f"box {{ background: {background}; }} label {{ color: {foreground}; }}".encode())
    for widget in (box, label):
        widget.get_style_context().add_provider(css, Gtk.STYLE_PROVIDER_PRIORITY_APPLICATION)
    return box, resolved


def show_panel(connection, name, obj):
    reply = connection.call_sync(name, obj, "org.freedesktop.DBus.Properties", "GetAll",
                                 GLib.Variant("(s)", ("org.kde.StatusNotifierItem",)),
                                 GLib.VariantType("(a{sv})"), Gio.DBusCallFlags.NONE, 5000, None)
    props = reply.unpack()[0]
    icon_name = props.get("IconName", "")
    window = Gtk.Window(title="tray-panel")
    window.set_decorated(False)
    column = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
    resolved = ""
    for background, foreground in (("#1d1f21", "#eeeeec"), ("#f2f1ee", "#2e3436")):
        strip, resolved = panel_strip(icon_name, props.get("IconThemePath", ""), background, foreground)
        column.pack_start(strip, False, False, 0)
    window.add(column)
    window.move(40, 760)
    window.show_all()
    print("icon", icon_name or "-", resolved or "-", flush=True)


def on_get(connection, sender, path, interface, prop):
    if prop == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", items)
    if prop == "IsStatusNotifierHostRegistered":
        return GLib.Variant("b", True)
    return GLib.Variant("i", 0)


def on_bus(connection, name):
    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    connection.register_object("/StatusNotifierWatcher", info, on_call, on_get, None)


def on_name(connection, name):
    print("ready", flush=True)


def on_lost(connection, name):
    print("could not own the watcher name", file=sys.stderr, flush=True)
    sys.exit(1)


Gio.bus_own_name(Gio.BusType.SESSION, "org.kde.StatusNotifierWatcher", Gio.BusNameOwnerFlags.NONE, on_bus, on_name, on_lost)
if PANEL:
    Gtk.init(None)
    Gtk.main()
else:
    GLib.MainLoop().run()
