# SPDX-License-Identifier: MIT
"""The built program as a screen reader follows it, under Xvfb with buses of its own: what Orca
would speak from, recorded through AT-SPI while two copies play, on both sides: the other
player's arrival, the points with their scores, the goodbye; and the setup window's first Tab.

Usage: heard_game.py PATH_TO_BIXO [unittest arguments]
"""

import os
import re
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from gametools.desktop import Desktop  # noqa: E402
from gametools.ports import free_port  # noqa: E402
from gametools.screen_reader import ScreenReader, recorded  # noqa: E402
from gametools.waiting import wait_for  # noqa: E402

BIXO = ""

POINT = re.compile(r"^Point to (Ann|Bob)\. Ann (\d+), Bob (\d+)$")
FAREWELL = "Spelet avslutades av din motspelare."
POINTS_TO_HEAR = 2


class HeardGame(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)
        self.reader = ScreenReader(self.desktop)
        self.addCleanup(self.reader.close)
        self.events = os.path.join(self.desktop.runtime_dir, "events")
        self.reader.record(self.events)

    def start_copy(self):
        process, window = self.desktop.start_off_the_network(BIXO)
        self.assertIsNotNone(window, "the setup window did not open")
        return process, window

    def news_of(self, process):
        """The notifications that the process showed, in order: what Orca speaks of them."""
        return [event["name"] for event in recorded(self.events)
                if event.get("pid") == process.pid and event["type"].endswith("showing")
                and event["detail1"] == 1 and event["role"] == "notification"]

    def start_game(self):
        desktop = self.desktop
        port = free_port()
        server, server_setup = self.start_copy()
        desktop.fill_in_setup(server_setup, True, "", port, "Ann")
        self.assertTrue(wait_for(lambda: desktop.window_of(server, "^Listening for client$"), 10))
        client, client_setup = self.start_copy()
        desktop.fill_in_setup(client_setup, False, "127.0.0.1", port, "Bob", left=320)
        windows = [wait_for(lambda p=p: desktop.window_of(p, "^Ann VS Bob$"), 10)
                   for p in (server, client)]
        self.assertNotIn(None, windows, "a caption did not name both players")
        return server, client, windows

    def assert_heard_arrival_and_points(self, server, client):
        arrivals = {server.pid: "Bob has joined. Ann 0, Bob 0",
                    client.pid: "You joined Ann's game. Ann 0, Bob 0"}
        for process in (server, client):
            heard = wait_for(lambda p=process: len(self.news_of(p)) > POINTS_TO_HEAR, 30)
            news = self.news_of(process)
            self.assertTrue(heard, "%d heard too little: %r" % (process.pid, news))
            self.assertEqual(news[0], arrivals[process.pid])
            # Each later notification is one point: the player named has one more, the other
            # as many as before, so that nothing is said at a tick that changed no score.
            scores = {"Ann": 0, "Bob": 0}
            for line in news[1:]:
                point = POINT.match(line)
                self.assertIsNotNone(point, "not a point: %r in %r" % (line, news))
                scores[point.group(1)] += 1
                self.assertEqual((scores["Ann"], scores["Bob"]),
                                 (int(point.group(2)), int(point.group(3))), news)

    def assert_goodbye_heard(self, process):
        def goodbye():
            return [event for event in recorded(self.events)
                    if event.get("pid") == process.pid and event["type"] == "window:activate"
                    and event["role"] == "alert" and FAREWELL in event.get("labels", [])]
        self.assertTrue(wait_for(goodbye, 10), "%d's goodbye box was not activated with the "
                        "farewell among its labels" % process.pid)

    # Both sides hear the arrival and each point as it happens; the host's player closes the
    # window and the other side hears the goodbye box.
    def test_both_hear_the_game_and_the_client_its_goodbye(self):
        server, client, windows = self.start_game()
        self.assert_heard_arrival_and_points(server, client)
        self.desktop.request_close(windows[0])
        self.assertEqual(server.wait(timeout=10), 0)
        self.assert_goodbye_heard(client)

    # The other player closes the window, and the host hears the goodbye box.
    def test_the_host_hears_its_goodbye(self):
        server, client, windows = self.start_game()
        self.assertTrue(wait_for(lambda: self.news_of(server), 10), "the host heard no arrival")
        self.desktop.request_close(windows[1])
        self.assertEqual(client.wait(timeout=10), 0)
        self.assert_goodbye_heard(server)

    # Tab from the first control reaches each text box with its focus told first: Orca reads a
    # box on its focus only where no caret or selection of the box came before it, and reads
    # the selection that follows whole.
    def test_each_tab_tells_the_box_first(self):
        process, window = self.start_copy()
        self.desktop.xdotool("windowfocus", window)
        self.assertTrue(wait_for(lambda: any(e.get("name") == "Client" and e["detail1"] == 1
                                             for e in recorded(self.events)
                                             if e["type"].endswith("focused")), 10))
        for box in ("Server:", "Port:", "Name:"):
            with self.subTest(box=box):
                self.desktop.xdotool("key", "Tab")
                focused = wait_for(lambda b=box: any(
                    e.get("name") == b and e["type"].endswith("focused") and e["detail1"] == 1
                    for e in recorded(self.events)), 5)
                self.assertTrue(focused, "Tab did not reach %s" % box)
        about = [e for e in recorded(self.events)
                 if e.get("pid") == process.pid and e.get("role") == "text"
                 and (e["type"].startswith("object:text-")
                      or (e["type"].endswith("focused") and e["detail1"] == 1))]
        for box in ("Server:", "Port:", "Name:"):
            with self.subTest(box=box):
                first = next(e for e in about if e["name"] == box)
                self.assertEqual(first["type"], "object:state-changed:focused",
                                 [e for e in about if e["name"] == box])


if __name__ == "__main__":
    BIXO = sys.argv[1]
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
