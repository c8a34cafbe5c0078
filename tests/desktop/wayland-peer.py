#!/usr/bin/python3
"""Another application on the Wayland display: a GTK window with one text field that prints its
text whenever it changes, so a test sees which keys reached it."""
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402

window = Gtk.Window(title=sys.argv[1] if len(sys.argv) > 1 else "peer")
window.set_default_size(500, 300)
field = Gtk.Entry()
field.connect("changed", lambda f: print("TEXT " + f.get_text(), flush=True))
window.add(field)
window.connect("destroy", Gtk.main_quit)
window.show_all()
print("READY", flush=True)
Gtk.main()
