#!/usr/bin/env python3
"""Reads and presses what a running program shows, through the accessibility bus (AT-SPI).

    a11y.py texts WINDOW            every text of the window titled WINDOW, one per line
    a11y.py buttons WINDOW          the names of its push buttons, one per line
    a11y.py center WINDOW BUTTON    "x y": the screen point at the middle of the push button
                                    named BUTTON (to click it as a person would)
    a11y.py center-named WINDOW NAME   the same for the first node of any role named NAME
                                    that can be acted on (a tab, a switch)
    a11y.py watch WINDOW SECONDS    "title TEXT" and "progress N" lines: its first heading's
                                    text and its first progress bar's value, printed each time
                                    one changes, until the window goes away or SECONDS pass
    a11y.py dump WINDOW             the tree: role number, name and text of every node

It talks to the session bus of DBUS_SESSION_BUS_ADDRESS with busctl (no Python bindings
needed), finds the accessibility bus there, and walks the tree of every application for
the frame whose name is WINDOW. Web pages shown by WebKit appear below their window as an
ordinary part of the tree. Exit status 1 when the window, the button or the bar is not
found, 2 on a bus failure.
"""

import json
import os
import subprocess
import sys
import time

ROOT = ("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
ROLE_PROGRESS_BAR = 42
ROLE_PUSH_BUTTON = 43
ROLE_HEADING = 83
ACCESSIBLE = "org.a11y.atspi.Accessible"


class BusError(Exception):
    pass


def busctl(address, *args):
    cmd = ["busctl", "--address=" + address, "--json=short", "--timeout=5"] + list(args)
    r = subprocess.run(cmd, capture_output=True, text=True)
    if r.returncode != 0:
        raise BusError(r.stderr.strip() or "busctl failed: " + " ".join(args))
    if not r.stdout.strip():
        return None
    out = json.loads(r.stdout)
    return out["data"] if isinstance(out, dict) else out


def a11y_address():
    session = os.environ.get("DBUS_SESSION_BUS_ADDRESS")
    if not session:
        raise BusError("DBUS_SESSION_BUS_ADDRESS is not set")
    data = busctl(session, "call", "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress")
    return data[0]


class Tree:
    def __init__(self, address):
        self.address = address
        self._embedded = None

    def embedded(self):
        """{host node: [page root]}: the page roots of the web processes by the node that
        shows them. A web page's tree hangs below its view's node, but the view's own
        GetChildren does not name it; each page root names its host as its Parent."""
        if self._embedded is None:
            self._embedded = {}
            for peer in busctl(self.address, "list") or []:
                name = peer.get("name", "")
                if not name.startswith(":") or "WebKitWebProc" not in (peer.get("process") or ""):
                    continue
                try:
                    paths = subprocess.run(["busctl", "--address=" + self.address, "tree", "--list", name],
                                           capture_output=True, text=True, timeout=10).stdout.split()
                except subprocess.TimeoutExpired:
                    continue
                for path in paths:
                    if not path.startswith("/org/a11y/webkit/accessible/"):
                        continue
                    try:
                        host = tuple(self.prop((name, path), ACCESSIBLE, "Parent"))
                    except BusError:
                        continue
                    self._embedded.setdefault(host, []).append((name, path))
        return self._embedded

    def call(self, node, iface, method, *sig_and_args):
        return busctl(self.address, "call", node[0], node[1], iface, method, *sig_and_args)

    def prop(self, node, iface, name):
        return busctl(self.address, "get-property", node[0], node[1], iface, name)

    def children(self, node):
        try:
            kids = [tuple(c) for c in self.call(node, ACCESSIBLE, "GetChildren")[0]]
        except BusError:
            kids = []
        if not kids and node[0] != ROOT[0]:
            kids = self.embedded().get(node, [])
        return kids

    def role(self, node):
        """The node's role number (AtspiRole): 43 push button, 42 progress bar, ..."""
        try:
            return self.call(node, ACCESSIBLE, "GetRole")[0]
        except BusError:
            return 0

    def name(self, node):
        try:
            return self.prop(node, ACCESSIBLE, "Name")
        except BusError:
            return ""

    def interfaces(self, node):
        try:
            return self.call(node, ACCESSIBLE, "GetInterfaces")[0]
        except BusError:
            return []

    def text(self, node, strict=False):
        try:
            count = self.prop(node, "org.a11y.atspi.Text", "CharacterCount")
            return self.call(node, "org.a11y.atspi.Text", "GetText", "ii", "0", str(count))[0]
        except BusError:
            if strict:
                raise
            return ""

    def walk(self, node, depth=0, seen=None):
        """(depth, node) for the node and everything below it, depth first."""
        seen = set() if seen is None else seen
        if node in seen or depth > 60:
            return
        seen.add(node)
        yield depth, node
        for child in self.children(node):
            yield from self.walk(child, depth + 1, seen)

    def window(self, title):
        for app in self.children(ROOT):
            for frame in self.children(app):
                if self.name(frame) == title:
                    return frame
        return None


# The object-replacement character stands for a child inside its parent's text.
EMBEDDED = "\ufffc"


def leaf_texts(tree, frame):
    """The texts of the window that are not made of its children's, in reading order."""
    out = []
    for _, node in tree.walk(frame):
        if "org.a11y.atspi.Text" not in tree.interfaces(node):
            continue
        for piece in tree.text(node).split(EMBEDDED):
            piece = piece.strip()
            if piece:
                out.append(piece)
    return out


def nodes_of(tree, frame, role):
    return [n for _, n in tree.walk(frame) if tree.role(n) == role]


def watch(tree, title, seconds):
    """Prints the heading's text and the bar's value whenever one changes, until the window
    goes or time runs out. Nodes that go away (a bar replaced, a new heading) are looked for
    again."""
    end = time.monotonic() + seconds
    heading = bar = None
    last_title = last_value = None
    while time.monotonic() < end:
        frame = tree.window(title) if heading is None or bar is None else frame
        if frame is None:
            return
        if heading is None:
            found = nodes_of(tree, frame, ROLE_HEADING)
            heading = found[0] if found else None
        if bar is None:
            found = nodes_of(tree, frame, ROLE_PROGRESS_BAR)
            bar = found[0] if found else None
        try:
            if heading is not None:
                text = tree.text(heading, strict=True)
                if text != last_title:
                    print("title %s" % text, flush=True)
                    last_title = text
        except BusError:
            heading = None
        try:
            if bar is not None:
                value = tree.prop(bar, "org.a11y.atspi.Value", "CurrentValue")
                if value != last_value:
                    print("progress %g" % value, flush=True)
                    last_value = value
        except BusError:
            bar = None
        time.sleep(0.05)


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    what, title = argv[1], argv[2]
    try:
        tree = Tree(a11y_address())
        frame = tree.window(title)
        if frame is None:
            print("no window named %r" % title, file=sys.stderr)
            return 1
        if what == "texts":
            for t in leaf_texts(tree, frame):
                print(t)
            return 0
        if what == "dump":
            for depth, node in tree.walk(frame):
                text = tree.text(node) if "org.a11y.atspi.Text" in tree.interfaces(node) else ""
                print("%s%d %r %r" % ("  " * depth, tree.role(node), tree.name(node), text))
            return 0
        if what == "buttons":
            for b in nodes_of(tree, frame, ROLE_PUSH_BUTTON):
                print(tree.name(b))
            return 0
        if what == "center":
            for b in nodes_of(tree, frame, ROLE_PUSH_BUTTON):
                if tree.name(b) == argv[3]:
                    x, y, w, h = tree.call(b, "org.a11y.atspi.Component", "GetExtents", "u", "0")[0]
                    print(x + w // 2, y + h // 2)
                    return 0
            print("no button named %r" % argv[3], file=sys.stderr)
            return 1
        if what == "center-named":
            for _, node in tree.walk(frame):
                ifaces = tree.interfaces(node)
                if tree.name(node) == argv[3] and "org.a11y.atspi.Action" in ifaces and \
                        "org.a11y.atspi.Component" in ifaces:
                    x, y, w, h = tree.call(node, "org.a11y.atspi.Component", "GetExtents", "u", "0")[0]
                    print(x + w // 2, y + h // 2)
                    return 0
            print("no node named %r" % argv[3], file=sys.stderr)
            return 1
        if what == "watch":
            watch(tree, title, float(argv[3]))
            return 0
        print(__doc__, file=sys.stderr)
        return 2
    except BusError as e:
        print("accessibility bus: %s" % e, file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
