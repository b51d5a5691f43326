#!/usr/bin/python3
"""Listens on the accessibility bus as a screen reader does and prints what it is told.

    watch-popups.py APP [SECONDS]

Prints "ready" once it listens, then one JSON line for every top-level window of APP that
reports "object:state-changed:showing": the event and the window's accessible tree as the reader
finds it at that moment (role, name, description, text, value, actions, states of every part).
A line {"role": R, "name": N, "action": A} on standard input does action A of the first part of
APP with role R and name N, as a screen reader's user does; it answers "done True" or
"done False". Ends after SECONDS (default 60) or when its standard input closes.

Needs a session bus with the accessibility bus on it (tools/testenv/virtual-desktop.sh --a11y)
and python3-pyatspi under /usr/bin/python3.
"""
import json
import math
import sys

import pyatspi
from gi.repository import GLib


def texts(acc):
    try:
        text = acc.queryText()
    except NotImplementedError:
        return None
    return text.getText(0, -1)


def plausible(number):
    # Under load pyatspi now and then hands back a double that is not a number the program set
    # (seen: 7e-320, a subnormal): a reader asks again.
    return math.isfinite(number) and (number == 0 or abs(number) >= sys.float_info.min)


def value(acc):
    try:
        v = acc.queryValue()
    except NotImplementedError:
        return None
    for _ in range(3):
        read = {"current": v.currentValue, "minimum": v.minimumValue, "maximum": v.maximumValue}
        if all(plausible(n) for n in read.values()):
            break
    return read


def actions(acc):
    try:
        a = acc.queryAction()
    except NotImplementedError:
        return []
    return [a.getName(i) for i in range(a.nActions)]


# Roles whose name changed between AT-SPI versions, by their number, which did not change: at-spi2-core
# 2.56 (Debian 13) calls a push button "button".
RENAMED_ROLES = {int(pyatspi.ROLE_PUSH_BUTTON): "push button"}


def role_name(acc):
    """The role's name, one spelling on every AT-SPI version."""
    return RENAMED_ROLES.get(int(acc.getRole())) or acc.getRoleName()


def describe(acc, depth=0):
    node = {
        "role": role_name(acc),
        "name": acc.name,
        "description": acc.description,
        "states": sorted(pyatspi.stateToString(s) for s in acc.getState().getStates()),
    }
    for key, found in (("text", texts(acc)), ("value", value(acc))):
        if found is not None:
            node[key] = found
    found_actions = actions(acc)
    if found_actions:
        node["actions"] = found_actions
    if depth < 8:
        node["children"] = [describe(acc.getChildAtIndex(i), depth + 1) for i in range(acc.childCount)]
    return node


def do_action(app, role, name, action):
    desktop = pyatspi.Registry.getDesktop(0)
    for program in (desktop.getChildAtIndex(i) for i in range(desktop.childCount)):
        if program is None or program.name != app:
            continue
        part = pyatspi.findDescendant(program, lambda a: role_name(a) == role and a.name == name)
        if part is None:
            continue
        actions = part.queryAction()
        for i in range(actions.nActions):
            if actions.getName(i) == action:
                return actions.doAction(i)
    return False


def main():
    app = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60

    def on_showing(event):
        if event.detail1 != 1:
            return  # hidden: nothing to read
        source = event.source
        try:
            parent = source.parent
            if parent is None or parent.getRole() != pyatspi.ROLE_APPLICATION or parent.name != app:
                return
            print(json.dumps({"event": event.type, "shown": event.detail1, "window": describe(source)},
                             ensure_ascii=False), flush=True)
        except Exception as error:  # a program that ended, or stopped answering, while it was read
            print(json.dumps({"event": event.type, "error": str(error)}), flush=True)

    pyatspi.Registry.registerEventListener(on_showing, "object:state-changed:showing")
    GLib.timeout_add(int(seconds * 1000), pyatspi.Registry.stop)

    def on_input(fd, condition):
        line = sys.stdin.readline()
        if not line:
            pyatspi.Registry.stop()
            return False
        request = json.loads(line)
        print("done %s" % do_action(app, request["role"], request["name"], request["action"]), flush=True)
        return True

    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, on_input)
    GLib.idle_add(lambda: print("ready", flush=True) and False)
    pyatspi.Registry.start()


if __name__ == "__main__":
    main()
