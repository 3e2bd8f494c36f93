# SPDX-License-Identifier: MIT
"""The built program as the desktop sees its windows, under Xvfb: the X class by which window
managers group them and launchers find the desktop entry, and a message box that opens over its
window once a window manager has placed that window.

Usage: desktop_window.py PATH_TO_BIXO PATH_TO_DESKTOP_ENTRY [unittest arguments]
"""

import configparser
import os
import socket
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from gametools.desktop import Desktop  # noqa: E402
from gametools.placing_wm import PlacingWindowManager  # noqa: E402
from gametools.waiting import wait_for  # noqa: E402

BIXO = ""
DESKTOP_ENTRY = ""
# Where a test saves what the screen showed, when asked to.
SCREENSHOT = os.environ.get("BIXO_SCREENSHOT")


def startup_wm_class():
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(DESKTOP_ENTRY)
    return entry["Desktop Entry"].get("StartupWMClass")


class DesktopWindow(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.window_manager = None

    def tearDown(self):
        if self.window_manager:
            self.window_manager.stop()
        self.desktop.close()

    def start_copy(self):
        process, window = self.desktop.start_off_the_network(BIXO)
        self.assertIsNotNone(window, "the setup window did not open")
        return process, window

    def wm_class(self, window):
        return self.desktop.x.create_resource_object("window", window).get_wm_class()

    def place_of(self, window):
        """The window's rectangle on the screen: left, top, width and height."""
        target = self.desktop.x.create_resource_object("window", window)
        geometry = target.get_geometry()
        origin = target.translate_coords(self.desktop.x.screen().root, 0, 0)
        return -origin.x, -origin.y, geometry.width, geometry.height

    def test_windows_carry_the_class_that_the_desktop_entry_names(self):
        """Checks that the setup window and the game window have the X class that the desktop
        entry's StartupWMClass names, and the program's file name as their instance."""
        wanted = startup_wm_class()
        self.assertTrue(wanted, "the desktop entry names no StartupWMClass")
        process, setup = self.start_copy()
        self.assertEqual(self.wm_class(setup), (os.path.basename(BIXO), wanted))
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        self.desktop.fill_in_setup(setup, True, "", port, "Ann")
        game = wait_for(lambda: self.desktop.window_of(process, "^Listening for client$"), 10)
        self.assertIsNotNone(game, "the game window did not open")
        self.assertEqual(self.wm_class(game), (os.path.basename(BIXO), wanted))

    def test_listen_failure_box_opens_over_its_window(self):
        """Checks that the box telling that the port is taken opens centred over the game window
        that the window manager placed, not over where that window was before it was placed."""
        self.window_manager = PlacingWindowManager(self.desktop.name, place=(400, 300))
        process, setup = self.start_copy()
        with socket.socket() as taken:
            taken.bind(("0.0.0.0", 0))
            taken.listen()
            self.desktop.fill_in_setup(setup, True, "", taken.getsockname()[1], "Ann")
            box = wait_for(lambda: self.desktop.window_of(process, "^Bixo Network Connection$"),
                           10)
            self.assertIsNotNone(box, "no box told that the port was taken")
            game = wait_for(lambda: self.desktop.window_of(process, "^Bixo for network$"), 5)
            self.assertIsNotNone(game, "the game window is not on the screen")
            left, top, width, height = self.place_of(game)
            self.assertEqual((left, top), self.window_manager.place)
            middle = (left + width // 2, top + height // 2)

            def box_middle():
                box_left, box_top, box_width, box_height = self.place_of(box)
                return box_left + box_width // 2, box_top + box_height // 2

            # A pixel either way for a box or window of odd size.
            centred = wait_for(lambda: all(abs(a - b) <= 1 for a, b in zip(middle, box_middle())),
                               5)
            if SCREENSHOT:
                self.desktop.image(self.desktop.x.screen().root.id, 0, 0, 1024, 768).save(
                    SCREENSHOT)
        self.assertTrue(centred, "the box's middle is at %s, the window's at %s"
                        % (box_middle(), middle))

if __name__ == "__main__":
    BIXO = os.path.abspath(sys.argv.pop(1))
    DESKTOP_ENTRY = os.path.abspath(sys.argv.pop(1))
    unittest.main()
