# SPDX-License-Identifier: MIT
"""Driving the game's windows on an X display as a player would, with xdotool and python-xlib:
finding a copy's window by its caption, filling in the setup window, closing a window as its
title bar's button does. The end-to-end test, the lossy-link games and the two-copy benchmark
each start their own Xvfb and share this."""

import socket
import time


def wait_for(what, timeout, step=0.05):
    """Polls until what() gives something true, and gives that; None after the timeout."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = what()
        if result:
            return result
        time.sleep(step)
    return None


def free_port():
    """A TCP port that was free on every address of this machine, where the server listens."""
    with socket.socket() as probe:
        probe.bind(("0.0.0.0", 0))
        return probe.getsockname()[1]


class GameWindows:
    """The windows of the game's copies on one X display. A desktop that mixes it in gives its
    python-xlib connection as `x` and runs xdotool on its display in `run_xdotool`, which gives
    what xdotool printed."""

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

    def fill_in_setup(self, window, server_role, host, port, name, left=0, scale=1):
        """Moves the setup window to the top of the screen at `left`, fills it in and presses Ok;
        `scale` is the scale at which Qt draws the window."""
        self.xdotool("windowmove", window, left, 0)
        self.xdotool("windowfocus", window)
        if server_role:
            self.click(window, 20 * scale, 48 * scale)  # the "Server" option
        else:
            self.type_into(window, 182 * scale, 32 * scale, host)
        self.type_into(window, 182 * scale, 57 * scale, str(port))
        self.type_into(window, 182 * scale, 85 * scale, name)
        self.click(window, 190 * scale, 124 * scale)  # Ok

    def request_close(self, window):
        """Sends the close request that a window manager sends for the title bar's close button."""
        from Xlib import X, protocol
        target = self.x.create_resource_object("window", window)
        protocols = self.x.intern_atom("WM_PROTOCOLS")
        delete = self.x.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=target, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        target.send_event(event, event_mask=X.NoEventMask)
        self.x.sync()
