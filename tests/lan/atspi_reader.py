#!/usr/bin/python3
"""What a screen reader learns of norva-search through AT-SPI.

  atspi_reader.py PROGRAM [--search]

Runs inside a D-Bus session (dbus-run-session) on an X display.  Starts
PROGRAM with Qt's accessibility bridge on, finds its application on the
accessibility bus and prints, one tab-separated line each:

  control ROLE NAME        every control of the main window, depth first
  event NAME               the new name of every name change of a status bar
  status ROLE NAME         the status bar after the search (with --search)

With --search the Search button is pressed through its AT-SPI action, as a
screen reader user presses it, and the program is watched for 8 s.  The
program is ended by its pid before this script exits.
"""
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

program = sys.argv[1]
search = "--search" in sys.argv[2:]
env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
proc = subprocess.Popen([program], env=env, stdin=subprocess.DEVNULL)


def out(*fields):
    print("\t".join(str(f).replace("\n", "\\n").replace("\r", "\\r") for f in fields), flush=True)


def find_application(pid, timeout=30):
    end = time.time() + timeout
    while time.time() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == pid and app.childCount > 0:
                    return app
            except Exception:
                pass
        time.sleep(0.2)
    return None


def walk(node, found):
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is None:
            continue
        found.append(child)
        walk(child, found)
    return found


try:
    app = find_application(proc.pid)
    if app is None:
        out("error", "the program did not appear on the accessibility bus")
        sys.exit(1)
    window = app.getChildAtIndex(0)
    controls = walk(window, [])
    for control in controls:
        out("control", control.getRoleName(), control.name)
    if search:
        status = [c for c in controls if c.getRole() == pyatspi.ROLE_STATUS_BAR]
        button = [c for c in controls if c.getRole() == pyatspi.ROLE_PUSH_BUTTON and c.name in ("Search", "検索")]

        def on_name(event):
            if event.source is not None and event.source.getRole() == pyatspi.ROLE_STATUS_BAR:
                out("event", event.source.name)

        def press():
            action = button[0].queryAction()
            for i in range(action.nActions):
                if action.getName(i) in ("Press", "press", "click"):
                    action.doAction(i)
                    break
            else:
                action.doAction(0)
            return False

        pyatspi.Registry.registerEventListener(on_name, "object:property-change:accessible-name")
        if button:
            GLib.timeout_add(500, press)
        GLib.timeout_add(8500, lambda: pyatspi.Registry.stop() or False)
        pyatspi.Registry.start()
        for s in status:
            out("status", s.getRoleName(), s.name)
finally:
    proc.terminate()
    try:
        proc.wait(5)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
