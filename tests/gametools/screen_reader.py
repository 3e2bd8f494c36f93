# SPDX-License-Identifier: MIT
"""What a screen reader reads of the game's windows, through AT-SPI as Orca would: a session bus
and the accessibility bus of a desktop's own, beside its Xvfb, whose sockets are files in the
desktop's runtime folder, so that copies running inside a network namespace reach them too.
Needs dbus-daemon (dbus), at-spi-bus-launcher (at-spi2-core) and Debian's AT-SPI bindings
(python3-gi, gir1.2-atspi-2.0)."""

import json
import os
import subprocess

from gametools.waiting import wait_for

# The start of each script that looks at a window through AT-SPI, each run in a process of its
# own: AT-SPI keeps to the first bus that a process uses. window() is the window with that title
# of the process with that id, or None.
WINDOW_LOOKUP = """
import sys
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi
pid, title = int(sys.argv[1]), sys.argv[2]

def window():
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(index)
        if application is None or application.get_process_id() != pid:
            continue
        for window_index in range(application.get_child_count()):
            found = application.get_child_at_index(window_index)
            if found is not None and found.get_name() == title:
                return found
    return None
"""

_READ = WINDOW_LOOKUP + """
looked = window()
if looked is None:
    sys.exit(1)
sys.stdout.write(looked.get_description())
"""


# Writes, a line of JSON each, the events that Orca speaks from: a notification shown, a window
# activated (with the texts of an alert's labels, which Orca reads with it), the focus come to an
# object, a focused object's name or description changed, and the caret and selection of a text,
# from which Orca reads the text's line; each with the process id, the object's role and name.
_RECORD = """
import json
import sys
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi

out = open(sys.argv[1], "w", buffering=1)

def labels_of(accessible, depth=0):
    texts = []
    if accessible is None or depth > 6:
        return texts
    for index in range(accessible.get_child_count()):
        child = accessible.get_child_at_index(index)
        if child is None:
            continue
        if child.get_role() == Atspi.Role.LABEL:
            texts.append(child.get_name())
        texts += labels_of(child, depth + 1)
    return texts

def on(event):
    try:
        source = event.source
        line = {"type": event.type, "detail1": event.detail1, "pid": source.get_process_id(),
                "role": source.get_role_name(), "name": source.get_name()}
        if event.type == "window:activate" and source.get_role() == Atspi.Role.ALERT:
            line["labels"] = labels_of(source)
        if event.type.startswith("object:text-"):
            line["offset"] = event.detail1
    except Exception as error:
        line = {"type": event.type, "error": str(error)}
    out.write(json.dumps(line) + "\\n")

listener = Atspi.EventListener.new(on)
for kind in ("object:state-changed:showing", "window:activate", "object:state-changed:focused",
             "object:property-change:accessible-name",
             "object:property-change:accessible-description", "object:text-caret-moved",
             "object:text-selection-changed"):
    listener.register(kind)
out.write(json.dumps({"type": "ready"}) + "\\n")
Atspi.event_main()
"""


class ScreenReader:
    """The buses for the desktop's programs; programs started on the desktop after it are seen."""

    def __init__(self, desktop):
        self.desktop = desktop
        bus = os.path.join(desktop.runtime_dir, "session-bus")
        self.env = dict(desktop.env, DBUS_SESSION_BUS_ADDRESS="unix:path=" + bus)
        self.daemon = desktop.reaper.start(
            ["dbus-daemon", "--session", "--nofork", "--address=unix:path=" + bus],
            env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        if not wait_for(lambda: os.path.exists(bus), 5):
            raise RuntimeError("the session bus did not start")
        self.launcher = desktop.reaper.start(
            ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=self.env,
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.recorders = []
        # Qt speaks to AT-SPI when this is set, as it does once a screen reader runs.
        desktop.env.update(DBUS_SESSION_BUS_ADDRESS=self.env["DBUS_SESSION_BUS_ADDRESS"],
                           QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")

    def description(self, process, title):
        """The accessible description of the process's window with that title, as a screen
        reader reads it; None while there is no such window."""
        try:
            looked = subprocess.run(["/usr/bin/python3", "-c", _READ, str(process.pid), title],
                                    env=self.env, capture_output=True, text=True, timeout=10)
        except subprocess.TimeoutExpired:
            return None
        return looked.stdout if looked.returncode == 0 else None

    def record(self, path):
        """Starts recording, into the file at path, the events that Orca speaks from (see
        recorded()); returns once the recorder listens. Closing the reader stops it."""
        recorder = self.desktop.reaper.start(
            ["/usr/bin/python3", "-c", _RECORD, path], env=self.env, stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.recorders.append(recorder)
        if not wait_for(lambda: recorded(path), 10):
            raise RuntimeError("the screen reader's recorder did not start")

    def close(self):
        self.desktop.reaper.stop(*self.recorders, self.launcher, self.daemon)


def recorded(path):
    """The events recorded so far into the file at path, as dictionaries, in the order they came:
    type, detail1, pid, role and name, labels for an alert's activation."""
    try:
        with open(path) as lines:
            return [json.loads(line) for line in lines if line.endswith("\n")]
    except FileNotFoundError:
        return []
