#!/usr/bin/python3
"""A minimal XEmbed system tray for the desktop tests, as older panels provide: it owns
_NET_SYSTEM_TRAY_S<screen>, announces itself with a MANAGER message, docks every icon that asks
into its window "xembed-tray" and prints "ready", then "docked <window id>" for each icon."""
import sys

from Xlib import X, Xatom, display
from Xlib.protocol import event

d = display.Display()
screen = d.screen()
root = screen.root
# A strip at the bottom of the screen, below where windows are centred, outside the window
# manager's hands as panels are.
tray = root.create_window(
    0, screen.height_in_pixels - 48, 240, 48, 0, screen.root_depth, X.InputOutput, X.CopyFromParent,
    background_pixel=0x1E2126, override_redirect=True,
    event_mask=X.StructureNotifyMask | X.SubstructureNotifyMask,
)
tray.set_wm_name("xembed-tray")
tray.map()

selection = d.intern_atom("_NET_SYSTEM_TRAY_S%d" % d.get_default_screen())
opcode = d.intern_atom("_NET_SYSTEM_TRAY_OPCODE")
xembed = d.intern_atom("_XEMBED")
tray.change_property(d.intern_atom("_NET_SYSTEM_TRAY_ORIENTATION"), Xatom.CARDINAL, 32, [0])
# The panel's text colours (foreground, error, warning, success), 16 bits per channel: symbolic
# icons are drawn in them. A light foreground on this dark panel.
tray.change_property(d.intern_atom("_NET_SYSTEM_TRAY_COLORS"), Xatom.CARDINAL, 32,
                     [0xEEEE, 0xEEEE, 0xEEEE, 0xCCCC, 0x2222, 0x2222, 0xEEEE, 0xAAAA, 0x0000, 0x2222, 0xAAAA, 0x2222])
tray.set_selection_owner(selection, X.CurrentTime)
root.send_event(
    event.ClientMessage(window=root, client_type=d.intern_atom("MANAGER"), data=(32, [X.CurrentTime, selection, tray.id, 0, 0])),
    event_mask=X.StructureNotifyMask,
)
d.flush()
print("ready", flush=True)

SYSTEM_TRAY_REQUEST_DOCK = 0
XEMBED_EMBEDDED_NOTIFY = 0
docked = 0
while True:
    e = d.next_event()
    if e.type != X.ClientMessage or e.client_type != opcode:
        continue
    data = e.data[1]
    if data[1] != SYSTEM_TRAY_REQUEST_DOCK:
        continue
    icon = d.create_resource_object("window", data[2])
    icon.reparent(tray, 8 + 32 * docked, 8)
    icon.configure(width=24, height=24)
    icon.map()
    icon.send_event(
        event.ClientMessage(window=icon, client_type=xembed, data=(32, [X.CurrentTime, XEMBED_EMBEDDED_NOTIFY, 0, tray.id, 0])),
        event_mask=X.NoEventMask,
    )
    d.flush()
    docked += 1
    print("docked", data[2], flush=True)
    sys.stdout.flush()
