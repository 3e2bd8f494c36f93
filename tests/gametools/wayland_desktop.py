# SPDX-License-Identifier: MIT
"""A Wayland desktop of its own for a copy of the game: weston's headless backend on a socket in
a runtime folder of the desktop's own, and, since a Wayland compositor lets no other client look
at or type into a window, the player's way with the setup window through AT-SPI, as a screen
reader would (its buses from gametools.screen_reader). Needs weston, qt6-wayland and what
gametools.screen_reader needs."""

import os
import shutil
import subprocess
import tempfile

from gametools.processes import Reaper
from gametools.screen_reader import WINDOW_LOOKUP, ScreenReader
from gametools.waiting import wait_for

# Prints 1 and exits 0 when the process has a window with the title; with a role given, fills in
# the setup window (the role's button, the boxes by the names their labels give them) and
# presses Ok.
_SETUP = WINDOW_LOOKUP + """
def controls(node, found):
    for index in range(node.get_child_count()):
        child = node.get_child_at_index(index)
        if child is not None:
            found.setdefault((child.get_role_name(), child.get_name()), child)
            controls(child, found)
    return found

def press(control):
    action = control.get_action_iface()
    for index in range(action.get_n_actions()):
        if action.get_action_name(index) in ("Press", "press", "click"):
            return action.do_action(index)
    return action.do_action(0)

def type_into(control, text):
    editable = control.get_editable_text_iface()
    editable.set_text_contents(text)

setup = window()
if setup is None:
    sys.exit(1)
if len(sys.argv) > 3:
    role, host, port, name = sys.argv[3:7]
    found = controls(setup, {})
    press(found[("radio button", role)])
    if role == "Client":
        type_into(found[("text", "Server:")], host)
    type_into(found[("text", "Port:")], port)
    type_into(found[("text", "Name:")], name)
    press(found[("push button", "Ok")])
print(1)
"""


class DesktopError(RuntimeError):
    """The compositor could not be started."""


class WaylandDesktop:
    """A headless weston of its own and the programs started on it with Qt's Wayland platform,
    each seen by a screen reader of the desktop's own."""

    def __init__(self, renderer="gl", size=(640, 480), reaper=None):
        """renderer is "gl", as on the desktops that people play on, or "pixman", which draws
        straight from the programs' shared-memory buffers and so keeps each one until the next."""
        self.reaper = reaper or Reaper()
        self.programs = []
        self.runtime_dir = tempfile.mkdtemp(prefix="bixo-wayland-")
        self.name = "wayland-bixo"
        socket_path = os.path.join(self.runtime_dir, self.name)
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime_dir, WAYLAND_DISPLAY=self.name,
                        QT_QPA_PLATFORM="wayland")
        self.env.pop("DISPLAY", None)
        # The screen never goes idle, so the frames keep coming.
        self.server = self.reaper.start(
            ["weston", "--backend=headless-backend.so", "--use-" + renderer, "--idle-time=0",
             "--socket=" + self.name, "--width=%d" % size[0], "--height=%d" % size[1]],
            env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)
        if not wait_for(lambda: os.path.exists(socket_path), 10):
            self.close()
            raise DesktopError("weston did not start")
        self.reader = ScreenReader(self)

    def start(self, argv, **options):
        """Starts a program on the desktop; closing the desktop stops it."""
        options.setdefault("env", self.env)
        options.setdefault("stdin", subprocess.DEVNULL)
        process = self.reaper.start([str(part) for part in argv], **options)
        self.programs.append(process)
        return process

    def _setup(self, process, title, *fields):
        try:
            done = subprocess.run(["/usr/bin/python3", "-c", _SETUP, str(process.pid), title,
                                   *map(str, fields)], env=self.reader.env, capture_output=True,
                                  text=True, timeout=10)
        except subprocess.TimeoutExpired:
            return False
        return done.returncode == 0 and done.stdout.strip() == "1"

    def has_window(self, process, title):
        """Whether the process shows a window with exactly that title."""
        return self._setup(process, title)

    def fill_in_setup(self, process, server_role, host, port, name):
        """Fills in the process's setup window and presses Ok; False when it was not there."""
        return self._setup(process, "Setup", "Server" if server_role else "Client", host, port,
                           name)

    def close(self):
        """Stops the programs on the desktop, its screen reader's buses, then the compositor."""
        self.reaper.stop(*self.programs)
        if hasattr(self, "reader"):
            self.reader.close()
        self.reaper.stop(self.server)
        shutil.rmtree(self.runtime_dir, ignore_errors=True)
