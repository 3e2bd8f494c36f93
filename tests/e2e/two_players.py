# SPDX-License-Identifier: MIT
"""The built program as two people would use it, under Xvfb: both setup windows filled in with the
keyboard and the mouse, a game played, the server's window closed, the client's goodbye box
answered. Also: the program started with no desktop at all.

Usage: two_players.py PATH_TO_BIXO [unittest arguments]
"""

import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from gametools.desktop import Desktop  # noqa: E402
from gametools.ports import free_port  # noqa: E402
from gametools.waiting import wait_for  # noqa: E402

BIXO = ""

CLIENT_PADDLE_COLUMN = 304  # inside the client's paddle, which spans x 300 to 308
PADDLE_HEIGHT = 57
FIELD_HEIGHT = 213
FIELD_WIDTH = 309
WINDOW_GAP = 8  # between two game windows side by side
SCORES = (100, 0, 109, 17)  # left, top, width and height of the two score labels together


def visible_rows(top):
    """The first and last rows of a paddle at the top that show white inside the field's frame."""
    return max(top, 1), min(top + PADDLE_HEIGHT - 1, FIELD_HEIGHT - 2)


class TwoPlayers(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()

    def tearDown(self):
        self.desktop.close()

    def start_copy(self, scale=1, display_elsewhere=None):
        env = dict(self.desktop.env, QT_SCALE_FACTOR=str(scale))
        args = []
        if display_elsewhere:
            # DISPLAY names another X server; -display names this desktop's, and Qt takes it.
            env["DISPLAY"] = display_elsewhere
            args = ["-display", self.desktop.name]
        process, window = self.desktop.start_off_the_network(BIXO, *args, env=env)
        self.assertIsNotNone(window, "the setup window did not open")
        return process, window

    def client_paddle_rows_on(self, window):
        rows = self.desktop.white_rows(window, CLIENT_PADDLE_COLUMN)
        return (rows[0], rows[-1]) if rows else None

    def wait_for_client_paddle(self, window, top, who="the server"):
        expected = visible_rows(top)
        seen = wait_for(lambda: self.client_paddle_rows_on(window) == expected, 5)
        self.assertTrue(seen, "%s shows the client's paddle at %s, not %s"
                        % (who, self.client_paddle_rows_on(window), expected))

    def scores_on(self, window):
        picture = self.desktop.image(window, *SCORES)
        return picture.tobytes() if picture else None

    # Starts a server and a client that joins it, the client's windows drawn at the scale.
    def start_game(self, client_scale=1, client_display_elsewhere=None):
        desktop = self.desktop
        port = free_port()
        server, server_setup = self.start_copy()
        desktop.fill_in_setup(server_setup, True, "", port, "Ann")
        self.assertTrue(wait_for(lambda: desktop.window_of(server, "^Listening for client$"), 10))

        client, client_setup = self.start_copy(client_scale, client_display_elsewhere)
        desktop.fill_in_setup(client_setup, False, "127.0.0.1", port, "Bob", left=320,
                              scale=client_scale)
        server_window = wait_for(lambda: desktop.window_of(server, "^Ann VS Bob$"), 10)
        client_window = wait_for(lambda: desktop.window_of(client, "^Ann VS Bob$"), 10)
        self.assertIsNotNone(server_window, "the server's caption did not name both players")
        self.assertIsNotNone(client_window, "the client's caption did not name both players")
        desktop.xdotool("windowmove", server_window, 0, 250)
        desktop.xdotool("windowmove", client_window, 320, 0)
        return server, client, server_window, client_window

    # Pointer heights 150 and 60 over the field put the client's paddle top at 122 and 32.
    def move_client_pointer_and_see_the_paddle(self, server_window, client_window, scale=1):
        for height, top in ((150, 122), (60, 32)):
            self.desktop.xdotool("mousemove", "--window", client_window, 150 * scale,
                                 height * scale)
            self.wait_for_client_paddle(server_window, top)

    # Two copies on one machine play: the client's paddle follows its player's mouse on the
    # server's screen, the server's window is closed, the client says why, and both exit with 0.
    def test_two_copies_play_and_end(self):
        desktop = self.desktop
        server, client, server_window, client_window = self.start_game()
        self.move_client_pointer_and_see_the_paddle(server_window, client_window)

        # One close is enough, even when it lands in the pause after a point.
        desktop.request_close(server_window)
        self.assertEqual(server.wait(timeout=10), 0)

        goodbye = wait_for(lambda: desktop.window_of(client, "^Bixo for network$"), 10)
        self.assertIsNotNone(goodbye, "the client did not show the goodbye box")
        self.assertIsNone(client.poll(), "the client ended before its player closed the box")
        desktop.xdotool("windowfocus", goodbye)
        desktop.xdotool("key", "Return")
        self.assertEqual(client.wait(timeout=10), 0)

    # A window that Qt draws at twice the screen's pixels takes the pointer's height in its own
    # pixels: the paddle follows the pointer to the same place of the field.
    def test_paddle_follows_the_pointer_in_a_scaled_window(self):
        _, _, server_window, client_window = self.start_game(client_scale=2)
        self.move_client_pointer_and_see_the_paddle(server_window, client_window, scale=2)

    # A copy told its display with -display, while DISPLAY names another X server, reads the
    # pointer and paints on the display that its windows are on.
    def test_paddle_follows_the_pointer_on_the_display_given_by_option(self):
        elsewhere = Desktop(reaper=self.desktop.reaper)
        self.addCleanup(elsewhere.close)
        _, _, server_window, client_window = self.start_game(
            client_display_elsewhere=elsewhere.name)
        self.move_client_pointer_and_see_the_paddle(server_window, client_window)
        self.wait_for_client_paddle(client_window, 32, "the client")

    # A move made in the pause after a point, while no tick runs, is the one that the paddle
    # takes once play goes on, on the client's own screen and then on the server's.
    def test_a_move_during_the_pause_after_a_point_shows_after_it(self):
        desktop = self.desktop
        _, _, server_window, client_window = self.start_game()
        self.move_client_pointer_and_see_the_paddle(server_window, client_window)
        # The pointer rests at height 60, paddle top 32, until a point is won; the next move,
        # to height 150, comes in the pause of half a second that follows.
        for attempt in range(3):
            scores = self.scores_on(client_window)
            changed = wait_for(lambda: self.scores_on(client_window) != scores, 20)
            self.assertTrue(changed, "no point was won")
            desktop.xdotool("mousemove", "--window", client_window, 150, 150)
            if self.client_paddle_rows_on(client_window) == (32, 32 + PADDLE_HEIGHT - 1):
                break
            # The move came too late for this pause; the pointer goes back for the next point.
            desktop.xdotool("mousemove", "--window", client_window, 150, 60)
            self.wait_for_client_paddle(client_window, 32, "the client")
        else:
            self.fail("no move landed in a pause after a point")
        self.wait_for_client_paddle(client_window, 122, "the client")
        self.wait_for_client_paddle(server_window, 122)

    # Down held on the client's keyboard moves its paddle on both screens down to the field's
    # bottom, where it stays once the key is let go; Up held takes it back to the top, whatever
    # the pointer, which rests, did before.
    def test_held_keys_move_the_paddle_on_both_screens(self):
        desktop = self.desktop
        _, _, server_window, client_window = self.start_game()
        self.move_client_pointer_and_see_the_paddle(server_window, client_window)
        lowest = FIELD_HEIGHT - PADDLE_HEIGHT
        desktop.xdotool("windowfocus", client_window)
        for key, top in (("Down", lowest), ("Up", 0)):
            with self.subTest(key=key):
                before = self.client_paddle_rows_on(server_window)
                desktop.xdotool("keydown", key)
                try:
                    moved = wait_for(lambda: self.client_paddle_rows_on(server_window) != before, 5)
                    self.assertTrue(moved, "%s held did not move the paddle" % key)
                    self.wait_for_client_paddle(server_window, top)
                    self.wait_for_client_paddle(client_window, top, "the client")
                finally:
                    desktop.xdotool("keyup", key)
                time.sleep(0.2)
                self.assertEqual(self.client_paddle_rows_on(server_window), visible_rows(top))

    # A second copy's game window opens beside the first copy's where it was moved to: to its
    # right where the screen has room, else to its left; with no window manager, as here, the
    # windows' places are their frames'.
    def test_a_second_copys_game_window_opens_beside_the_first(self):
        desktop = self.desktop
        cases = [((100, 300), (100 + FIELD_WIDTH + WINDOW_GAP, 300)),
                 ((700, 300), (700 - WINDOW_GAP - FIELD_WIDTH, 300))]
        for first, expected in cases:
            with self.subTest(first=first):
                port = free_port()
                server, server_setup = self.start_copy()
                desktop.fill_in_setup(server_setup, True, "", port, "Ann")
                server_window = wait_for(
                    lambda: desktop.window_of(server, "^Listening for client$"), 10)
                self.assertIsNotNone(server_window, "the server's game window did not open")
                desktop.xdotool("windowmove", server_window, *first)
                self.assertTrue(wait_for(lambda: desktop.place_of(server_window) == first, 5))
                client, client_setup = self.start_copy()
                desktop.fill_in_setup(client_setup, False, "127.0.0.1", port, "Bob", left=320)
                client_window = wait_for(lambda: desktop.window_of(client, "^Ann VS Bob$"), 10)
                self.assertIsNotNone(client_window, "the client's game window did not open")
                self.assertEqual(desktop.place_of(client_window), expected)
                # Stopped without a goodbye, the copies leave records that the next case's
                # copies find to be of copies no longer running.
                desktop.reaper.stop(server, client)

    # With --no-lan the joining player's setup window ends below its buttons, with no empty band
    # where the list of games would be; the host's boxes take their room when Server is picked.
    def test_setup_window_without_the_list_keeps_no_empty_band(self):
        _, setup = self.start_copy()
        self.assertEqual(self.desktop.size_of(setup), (252, 142))
        self.desktop.click(setup, 20, 48)  # the "Server" option
        self.assertTrue(wait_for(lambda: self.desktop.size_of(setup) == (252, 270), 5),
                        "the host's setup window is %s" % (self.desktop.size_of(setup),))

    # With no desktop the program says so in one line, then gives Qt's own reason, so that a
    # wrong platform does not read as a missing desktop, and exits with a failure, not a crash.
    def test_no_desktop_is_told_plainly(self):
        cases = [({}, "could not connect to display"),
                 ({"QT_QPA_PLATFORM": "nosuchplatform"}, '"nosuchplatform"')]
        for extra, reason in cases:
            with self.subTest(reason=reason):
                env = dict(os.environ)
                for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
                    env.pop(name, None)
                env.update(extra)
                finished = subprocess.run([BIXO], env=env, capture_output=True, text=True,
                                          timeout=30)
                self.assertEqual(finished.returncode, 1)
                lines = finished.stderr.strip().splitlines()
                self.assertEqual(lines[0],
                                 "Bixo needs a graphical desktop, and none could be opened.")
                self.assertTrue(all(line.startswith("Qt: ") or not line.strip()
                                    or line.startswith("Available platform plugins")
                                    for line in lines[1:]), lines)
                self.assertIn(reason, finished.stderr)


if __name__ == "__main__":
    BIXO = sys.argv[1]
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
