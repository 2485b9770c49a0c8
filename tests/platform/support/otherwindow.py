#!/usr/bin/python3
"""A plain GTK window of another program that takes the keyboard focus, as a user's editor or
terminal would while a bound key runs a capture. Prints "focused" once it has the focus; closes
after the given seconds (default 600) or at end of input."""
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

window = Gtk.Window(title="another program")
window.set_default_size(500, 300)
window.add(Gtk.Label(label="another program has the focus"))
told = []


def focused(*_):
    if not told:
        told.append(True)
        print("focused", flush=True)


window.connect("focus-in-event", focused)
window.connect("destroy", Gtk.main_quit)
window.show_all()
window.present()
GLib.timeout_add_seconds(int(sys.argv[1]) if len(sys.argv) > 1 else 600, Gtk.main_quit)
Gtk.main()
