# SPDX-License-Identifier: MIT
"""An X desktop of its own for copies of the game, and a player's way with their windows: Xvfb
with no window manager, xdotool for the keyboard and the mouse, python-xlib for looking at the
windows and for the close request that a window manager would send."""

import os
import shutil
import subprocess
import tempfile
import time

from PIL import Image
from Xlib import X, display, protocol
from Xlib.error import XError

from gametools.namespaces import in_namespace
from gametools.processes import Reaper
from gametools.waiting import wait_for

FIELD_HEIGHT = 213


class DesktopError(RuntimeError):
    """The desktop could not be started."""


class Desktop:
    """An Xvfb display on the first free display number, and the programs started on it. Given
    a network namespace, the programs run inside it while Xvfb runs beside this process: an X
    server's abstract socket belongs to the network namespace that it runs in, its socket file
    in /tmp/.X11-unix does not, so the programs in the namespace reach it through the file, this
    process reaches it as any X server, and its display number is one of the machine's own."""

    def __init__(self, screen="1024x768x24", namespace=None, reaper=None, work_dir=None):
        self.namespace = namespace
        self.reaper = reaper or Reaper()
        self.programs = []
        read_end, write_end = os.pipe()
        try:
            self.server = self.reaper.start(
                ["Xvfb", "-displayfd", write_end, "-screen", "0", screen, "-nolisten", "tcp"],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL)
        finally:
            os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            self.reaper.stop(self.server)
            raise DesktopError("Xvfb did not start")
        self.name = ":" + number
        self.runtime_dir = tempfile.mkdtemp(prefix="xdg-", dir=work_dir)
        self.env = dict(os.environ, DISPLAY=self.name, XDG_RUNTIME_DIR=self.runtime_dir)
        for name in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY"):
            self.env.pop(name, None)
        self.x = display.Display(self.name)

    def command(self, *argv):
        """The command line that runs argv where this desktop's programs run."""
        argv = [str(part) for part in argv]
        return in_namespace(self.namespace, *argv) if self.namespace else argv

    def start(self, argv, **options):
        """Starts a program on the desktop; closing the desktop stops it."""
        options.setdefault("env", self.env)
        options.setdefault("stdin", subprocess.DEVNULL)
        process = self.reaper.start(self.command(*argv), **options)
        self.programs.append(process)
        return process

    def start_off_the_network(self, bixo, *args, env=None):
        """Starts a copy of the game with --no-lan, as every copy outside a test's own namespace
        must be, its output dropped, and waits at most 10 s for its setup window: the process and
        the window, None where none opened."""
        process = self.start([bixo, "--no-lan", *args], env=env or self.env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return process, wait_for(lambda: self.window_of(process, "^Setup$"), 10)

    def close(self):
        """Stops the programs on the desktop, then the desktop."""
        self.reaper.stop(*self.programs)
        try:
            self.x.close()
        except (XError, OSError):
            pass  # the X server went first
        self.reaper.stop(self.server)
        shutil.rmtree(self.runtime_dir, ignore_errors=True)

    def run_xdotool(self, *args):
        return subprocess.run(self.command("xdotool", *args), env=self.env, capture_output=True,
                              text=True, timeout=30).stdout

    def xdotool(self, *args):
        return self.run_xdotool(*map(str, args)).split()

    def window_of(self, process, name_pattern):
        """The visible window of the process whose title matches the pattern, if there is one."""
        found = self.xdotool("search", "--all", "--onlyvisible", "--pid", process.pid,
                             "--name", name_pattern)
        return int(found[0]) if found else None

    def title_of(self, window):
        return self.run_xdotool("getwindowname", str(window)).strip()

    def click(self, window, x, y):
        self.xdotool("mousemove", "--window", window, x, y, "click", "1")

    def type_into(self, window, x, y, text):
        """Clicks a text box, selects what it holds and types over it."""
        self.click(window, x, y)
        self.xdotool("key", "ctrl+a", "type", "--delay", "20", text)

    def fill_in_setup(self, window, server_role, host, port, name, left=0, scale=1,
                      announce=False, open_port=False, relay=False):
        """Moves the setup window to the top of the screen at `left`, fills it in and presses Ok;
        `scale` is the scale at which Qt draws the window. `announce` ticks the server's "Let
        players on this network find this game", `open_port` its "Open the port on my router",
        `relay` its "Let players on the internet join through the relay" (there when the game
        names a relay); call them only inside a test's own namespace."""
        self.xdotool("windowmove", window, left, 0)
        self.xdotool("windowfocus", window)
        if server_role:
            self.click(window, 20 * scale, 48 * scale)  # the "Server" option
            if announce:
                self.click(window, 60 * scale, 156 * scale)  # the announcing box's caption
            if open_port:
                self.click(window, 11 * scale, 197 * scale)  # the router's box
            if relay:
                self.click(window, 11 * scale, 233 * scale)  # the relay's box
        else:
            self.type_into(window, 182 * scale, 32 * scale, host)
        self.type_into(window, 182 * scale, 57 * scale, str(port))
        self.type_into(window, 182 * scale, 85 * scale, name)
        self.click(window, 190 * scale, 124 * scale)  # Ok

    def request_close(self, window):
        """Sends the close request that a window manager sends for the title bar's close button."""
        target = self.x.create_resource_object("window", window)
        protocols = self.x.intern_atom("WM_PROTOCOLS")
        delete = self.x.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=target, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        target.send_event(event, event_mask=X.NoEventMask)
        self.x.sync()

    def white_rows(self, window, column):
        """The rows of the field's inner part in which the window shows white at the column."""
        picture = self.x.create_resource_object("window", window).get_image(
            column, 0, 1, FIELD_HEIGHT, X.ZPixmap, 0x00FFFFFF)
        stride = len(picture.data) // FIELD_HEIGHT
        return [y for y in range(1, FIELD_HEIGHT - 1)  # rows 0 and 212 are the white frame
                if picture.data[y * stride: y * stride + 3] == b"\xff\xff\xff"]

    def image(self, window, left, top, width, height):
        """The window's pixels in the rectangle as an RGB picture; None once the window is gone."""
        try:
            picture = self.x.create_resource_object("window", window).get_image(
                left, top, width, height, X.ZPixmap, 0xFFFFFFFF)
        except XError:
            return None
        # A 24-bit screen keeps each pixel in four bytes, blue first.
        return Image.frombytes("RGB", (width, height), picture.data, "raw", "BGRX",
                               len(picture.data) // height)

    def settled_image(self, window, timeout=5, pause=time.sleep):
        """The window's whole picture once two looks a quarter of a second apart agree; the last
        look after timeout seconds, and None once the window is gone."""
        previous = None
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            size = self.size_of(window)
            if not size:
                return None
            picture = self.image(window, 0, 0, *size)
            if picture is not None and picture == previous:
                return picture
            previous = picture
            pause(0.25)
        return previous

    def place_of(self, window):
        """The window's top left on the screen; None once the window is gone."""
        try:
            target = self.x.create_resource_object("window", window)
            place = self.x.screen().root.translate_coords(target, 0, 0)
        except XError:
            return None
        return place.x, place.y

    def size_of(self, window):
        try:
            geometry = self.x.create_resource_object("window", window).get_geometry()
        except XError:
            return None
        return geometry.width, geometry.height
