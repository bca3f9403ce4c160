#!/usr/bin/python3
# A GlobalShortcuts back end of the tests' own for the real xdg-desktop-portal front end:
# it implements org.freedesktop.impl.portal.GlobalShortcuts (sessions, BindShortcuts,
# ListShortcuts) with the session objects the front end closes, records what it is asked on
# standard output, one line each:
#   create SESSION
#   bind SESSION ID<TAB>DESCRIPTION<TAB>PREFERRED_TRIGGER   (one line per shortcut)
#   bound SESSION N
#   close SESSION
# and emits Activated / Deactivated when the test calls Press / Release (shortcut id) on its
# control object, for the session bound last, even once that session is closed (as a back end
# whose signal crosses the close would). Usage: portal_backend.py BUS_NAME
import sys

from gi.repository import Gio, GLib

NAME = sys.argv[1]
PATH = "/org/freedesktop/portal/desktop"
IMPL = "org.freedesktop.impl.portal.GlobalShortcuts"
CONTROL = "org.ombravista.test.PortalControl"

XML = f"""
<node>
  <interface name="{IMPL}">
    <method name="CreateSession">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="s" name="app_id" direction="in"/>
      <arg type="a{{sv}}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{{sv}}" name="results" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a(sa{{sv}})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{{sv}}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{{sv}}" name="results" direction="out"/>
    </method>
    <method name="ListShortcuts">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{{sv}}" name="results" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o" name="session_handle"/>
      <arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/>
      <arg type="a{{sv}}" name="options"/>
    </signal>
    <signal name="Deactivated">
      <arg type="o" name="session_handle"/>
      <arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/>
      <arg type="a{{sv}}" name="options"/>
    </signal>
    <signal name="ShortcutsChanged">
      <arg type="o" name="session_handle"/>
      <arg type="a(sa{{sv}})" name="shortcuts"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.impl.portal.Session">
    <method name="Close"/>
    <signal name="Closed"/>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="{CONTROL}">
    <method name="Press"><arg type="s" name="id" direction="in"/></method>
    <method name="Release"><arg type="s" name="id" direction="in"/></method>
  </interface>
</node>
"""
INFO = Gio.DBusNodeInfo.new_for_xml(XML)
loop = GLib.MainLoop()
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
sessions = {}  # session path -> (registration id, bound shortcuts)
last_bound = None


def say(line):
    print(line, flush=True)


def close_session(path):
    entry = sessions.pop(path, None)
    if entry is None:
        return
    bus.unregister_object(entry[0])
    say(f"close {path}")


def on_session_call(conn, sender, path, iface, method, params, invocation):
    if method == "Close":
        close_session(path)
        invocation.return_value(None)


def on_session_property(conn, sender, path, iface, prop):
    return GLib.Variant("u", 1)


def shortcut_results(shortcuts):
    out = []
    for sid, opts in shortcuts:
        trigger = opts.get("preferred_trigger", "")
        out.append((sid, {"description": GLib.Variant("s", opts.get("description", "")),
                          "trigger_description": GLib.Variant("s", trigger)}))
    return GLib.Variant("a(sa{sv})", out)


def on_call(conn, sender, path, iface, method, params, invocation):
    global last_bound
    if iface == CONTROL:
        if last_bound is None:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.Failed", "no bound session")
            return
        signal = "Activated" if method == "Press" else "Deactivated"
        stamp = GLib.get_monotonic_time() // 1000
        conn.emit_signal(None, PATH, IMPL, signal,
                         GLib.Variant("(osta{sv})", (last_bound, params[0], stamp, {})))
        invocation.return_value(None)
        return
    if method == "CreateSession":
        handle, session, app_id, options = params.unpack()
        reg = conn.register_object(session, INFO.lookup_interface("org.freedesktop.impl.portal.Session"),
                                   on_session_call, on_session_property, None)
        sessions[session] = (reg, [])
        say(f"create {session}")
        invocation.return_value(GLib.Variant("(ua{sv})", (0, {})))
    elif method == "BindShortcuts":
        handle, session, shortcuts, parent, options = params.unpack()
        if session not in sessions:
            invocation.return_value(GLib.Variant("(ua{sv})", (2, {})))
            return
        for sid, opts in shortcuts:
            say(f"bind {session} {sid}\t{opts.get('description', '')}\t{opts.get('preferred_trigger', '')}")
        sessions[session] = (sessions[session][0], shortcuts)
        last_bound = session
        say(f"bound {session} {len(shortcuts)}")
        invocation.return_value(GLib.Variant("(ua{sv})", (0, {"shortcuts": shortcut_results(shortcuts)})))
    elif method == "ListShortcuts":
        handle, session = params.unpack()
        bound = sessions.get(session, (0, []))[1]
        invocation.return_value(GLib.Variant("(ua{sv})", (0, {"shortcuts": shortcut_results(bound)})))


def on_property(conn, sender, path, iface, prop):
    return GLib.Variant("u", 1)


bus.register_object(PATH, INFO.lookup_interface(IMPL), on_call, on_property, None)
bus.register_object("/control", INFO.lookup_interface(CONTROL), on_call, None, None)


def on_name_acquired(conn, name):
    say(f"ready {name}")


def on_name_lost(conn, name):
    say(f"name lost {name}")
    loop.quit()


Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.NONE, on_name_acquired, on_name_lost)
loop.run()
