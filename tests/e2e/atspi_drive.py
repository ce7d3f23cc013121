#!/usr/bin/python3
"""Drives a running Quillon through accessibility, as a user would.

    atspi_drive.py <pid> click <button caption>   presses the button
    atspi_drive.py <pid> users                    prints the entries of the user list, one a line
    atspi_drive.py <pid> labels                   prints the texts of all its labels, one a line

The program must run with QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 on the same
session bus. Exits 1 (with a reason on stderr) when the program or the widget is not found.
"""
import sys
import time

import pyatspi


def application(pid, timeout=20.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:
                pass
        time.sleep(0.2)
    sys.exit("no application with process %d on the accessibility bus" % pid)


def find(root, predicate, what, timeout=20.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        found = pyatspi.findDescendant(root, predicate)
        if found is not None:
            return found
        time.sleep(0.2)
    sys.exit("not found: " + what)


def button(app, caption):
    return find(app, lambda a: a is not None and a.getRoleName() == "push button"
                and a.name == caption, "button " + caption)


def main():
    pid, command = int(sys.argv[1]), sys.argv[2]
    app = application(pid)
    if command == "click":
        action = button(app, sys.argv[3]).queryAction()
        for i in range(action.nActions):
            if action.getName(i) in ("Press", "press", "click"):
                action.doAction(i)
                return
        action.doAction(0)
    elif command == "users":
        # The user list is the combo box beside "Connect".
        parent = button(app, "Connect").parent
        combo = None
        for i in range(parent.childCount):
            child = parent.getChildAtIndex(i)
            if child is not None and child.getRoleName() == "combo box":
                combo = child
        if combo is None:
            sys.exit("no user list beside Connect")
        entries = []
        for i in range(combo.childCount):
            view = combo.getChildAtIndex(i)
            for j in range(view.childCount if view is not None else 0):
                item = view.getChildAtIndex(j)
                if item is not None and item.name:
                    entries.append(item.name)
        print("\n".join(entries))
    elif command == "labels":
        for label in pyatspi.findAllDescendants(app, lambda a: a is not None and a.getRoleName() == "label"):
            if label.name:
                print(label.name.replace("\n", " "))
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
