#!/usr/bin/python3
"""Reads a program's windows through AT-SPI, as a screen reader does.

  atspi_read.py tree PID           every object of the program's windows, one a line
  atspi_read.py focus PID SECONDS [NAME]
                                   "listening", then, on the first object that takes focus (named
                                   NAME, when given): it, its parent and the parent's children (an
                                   open menu's items), one a line

A line is: depth, role, name, states (comma separated), tab separated. Bounded in objects, depth
and time, so a program that answers strangely cannot hold it up.
"""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

MAX_OBJECTS = 4000
MAX_DEPTH = 40


def line(depth, obj):
    try:
        states = obj.get_state_set().get_states()
        names = sorted(Atspi.StateType(s).value_nick for s in states)
        return "%d\t%s\t%s\t%s" % (depth, obj.get_role_name(), obj.get_name() or "", ",".join(names))
    except GLib.Error as e:
        return "%d\t?\t%s\t" % (depth, e.message)


def walk(obj, depth, out):
    if len(out) >= MAX_OBJECTS or depth > MAX_DEPTH:
        return
    out.append(line(depth, obj))
    try:
        count = obj.get_child_count()
    except GLib.Error:
        return
    for i in range(min(count, MAX_OBJECTS)):
        try:
            child = obj.get_child_at_index(i)
        except GLib.Error:
            continue
        if child is not None:
            walk(child, depth + 1, out)


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except GLib.Error:
            continue
    return None


def tree(pid):
    app = application(pid)
    if app is None:
        print("no application with process id %d" % pid)
        return 1
    out = []
    walk(app, 0, out)
    print("\n".join(out))
    return 0


def focus(pid, seconds, name=None):
    loop = GLib.MainLoop()
    found = []

    def on_event(event):
        try:
            if event.detail1 != 1 or event.source.get_process_id() != pid:
                return
            if name is not None and event.source.get_name() != name:
                return
        except GLib.Error:
            return
        if found:
            return
        found.append(line(0, event.source))
        parent = event.source.get_parent()
        if parent is not None:
            found.append(line(0, parent))
            for i in range(min(parent.get_child_count(), MAX_OBJECTS)):
                child = parent.get_child_at_index(i)
                if child is not None:
                    found.append(line(1, child))
        loop.quit()

    listener = Atspi.EventListener.new(on_event)
    listener.register("object:state-changed:focused")
    GLib.timeout_add(int(seconds * 1000), loop.quit)
    print("listening", flush=True)
    loop.run()
    listener.deregister("object:state-changed:focused")
    if not found:
        print("nothing took focus")
        return 1
    print("\n".join(found))
    return 0


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "tree":
        return tree(int(sys.argv[2]))
    if len(sys.argv) >= 4 and sys.argv[1] == "focus":
        return focus(int(sys.argv[2]), min(float(sys.argv[3]), 60.0), sys.argv[4] if len(sys.argv) > 4 else None)
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
