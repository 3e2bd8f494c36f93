# SPDX-License-Identifier: MIT
"""What a screen reader reads of the game's windows, through AT-SPI as Orca would: a session bus
and the accessibility bus of a desktop's own, beside its Xvfb, whose sockets are files in the
desktop's runtime folder, so that copies running inside a network namespace reach them too.
Needs dbus-daemon (dbus), at-spi-bus-launcher (at-spi2-core) and Debian's AT-SPI bindings
(python3-gi, gir1.2-atspi-2.0)."""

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

    def close(self):
        self.desktop.reaper.stop(self.launcher, self.daemon)
