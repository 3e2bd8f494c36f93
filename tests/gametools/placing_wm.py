# SPDX-License-Identifier: MIT
"""The least window manager that places windows: as desktop window managers do, it puts each new
main window somewhere of its own choosing, here a fixed spot away from the screen's corner, and it
maps a window that is transient for another, and honours every move and resize, as asked."""

import threading

from Xlib import X, display

# The parts of a ConfigureRequest that a window asked to change, with configure's name for each.
_CONFIGURE_FIELDS = ((X.CWX, "x"), (X.CWY, "y"), (X.CWWidth, "width"), (X.CWHeight, "height"),
                     (X.CWBorderWidth, "border_width"))


class PlacingWindowManager:
    """Manages the windows of the X display from a thread of its own until stopped."""

    def __init__(self, display_name, place=(300, 200)):
        self.place = place
        self.x = display.Display(display_name)
        self.x.screen().root.change_attributes(event_mask=X.SubstructureRedirectMask)
        self.x.sync()
        self._stopping = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def stop(self):
        self._stopping.set()
        self._thread.join(timeout=5)
        self.x.close()

    def _run(self):
        while not self._stopping.is_set():
            while self.x.pending_events():
                self._handle(self.x.next_event())
            self.x.flush()
            self._stopping.wait(0.005)

    def _handle(self, event):
        if event.type == X.MapRequest:
            if event.window.get_wm_transient_for() is None:
                event.window.configure(x=self.place[0], y=self.place[1])
            event.window.map()
        elif event.type == X.ConfigureRequest:
            asked = {name: getattr(event, name) for bit, name in _CONFIGURE_FIELDS
                     if event.value_mask & bit}
            if asked:
                event.window.configure(**asked)
