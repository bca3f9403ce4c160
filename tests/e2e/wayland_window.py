#!/usr/bin/python3
# A Wayland-native window of one colour for the end-to-end tests of Wayland sessions: GTK 3
# on its Wayland backend (run it with GDK_BACKEND=wayland), as large as asked, that prints
# "presses N" on standard output at each button press and goes full screen on SIGUSR1.
#   wayland_window.py COLOUR WIDTH HEIGHT      (COLOUR as "#c08040")
import signal
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def main():
    colour, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    display = Gdk.Display.get_default()
    if display is None or "Wayland" not in type(display).__name__:
        print("not a Wayland display: %s" % (type(display).__name__ if display else "none"), flush=True)
        return 1
    window = Gtk.Window(title="wayland window")
    window.set_default_size(width, height)
    window.set_decorated(False)
    css = Gtk.CssProvider()
    css.load_from_data(("* { background-color: %s; background-image: none; }" % colour).encode())
    Gtk.StyleContext.add_provider_for_screen(window.get_screen(), css, Gtk.STYLE_PROVIDER_PRIORITY_APPLICATION)
    presses = [0]
    last = [None]

    # (A nested compositor may hand one press on twice, with the same time.)
    def pressed(_widget, event):
        if event.type == Gdk.EventType.BUTTON_PRESS and last[0] != (event.time, event.button):
            last[0] = (event.time, event.button)
            presses[0] += 1
            print("presses %d" % presses[0], flush=True)
        return False

    window.add_events(Gdk.EventMask.BUTTON_PRESS_MASK)
    window.connect("button-press-event", pressed)

    def mapped(_widget, _event):
        print("mapped", flush=True)
        return False

    def state(_widget, event):
        if event.new_window_state & Gdk.WindowState.FULLSCREEN:
            print("fullscreen", flush=True)
        return False

    window.connect("map-event", mapped)
    window.connect("window-state-event", state)
    window.connect("destroy", Gtk.main_quit)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, lambda: window.fullscreen() or True)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, lambda: Gtk.main_quit() or False)
    window.show_all()
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
