#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Games on this network between real copies of the game: three network namespaces on one bridge,
two hosts that announce their games and a joining player's setup window that lists them. Checks
that with the host's boxes off neither a waiting host nor a client's setup window sends any UDP;
that both announcing hosts are listed within 2 s; that a host that stops leaves the list; and that
choosing the other one fills the boxes, so that Ok plays a game with it that ends with the
goodbye box. Runs as root (it makes namespaces) and prints its run time.

Usage: /usr/bin/python3 lan_games.py PATH_TO_BIXO
"""

import os
import sys
import tempfile
import shutil
import subprocess
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from gametools.desktop import Desktop  # noqa: E402
from gametools.namespaces import delete_namespace, in_namespace, make_namespace, run  # noqa: E402
from gametools.processes import Reaper  # noqa: E402
from gametools.waiting import wait_for  # noqa: E402

BIXO = ""
PREFIX = "bixolan%d" % os.getpid()
HOSTS = {"h1": ("10.124.0.1", 4321, "Ann"), "h2": ("10.124.0.2", 4322, "Bea")}
CLIENT = ("cl", "10.124.0.3", "Cy")
# The list of games in the setup window, inside its frame: where the entries' text rows are.
LIST_AREA = (7, 167, 238, 60)
NOT_HEARD_FOR = 3  # seconds, the game's own
# Counts the UDP datagrams that leave a namespace, beacons and anything else.
UDP_COUNTER = """table inet watch {
 chain out {
  type filter hook output priority 0; policy accept;
  meta l4proto udp counter
 }
}
"""


def namespace(name):
    return "%s-%s" % (PREFIX, name)


class LanNetwork:
    """A bridge in a middle namespace and a host namespace for each of the three players, each
    linked to the bridge by a veth pair, with IPv4 only; taken down again by take_down."""

    def __init__(self, work_dir):
        self.work_dir = work_dir
        self.names = []

    def build(self):
        middle = namespace("br")
        for name in [middle] + [namespace(host) for host in list(HOSTS) + [CLIENT[0]]]:
            self.names.append(name)
            make_namespace(name)
        run("ip", "-n", middle, "link", "add", "br0", "type", "bridge")
        run("ip", "-n", middle, "link", "set", "br0", "up")
        players = [(host, address) for host, (address, _, _) in HOSTS.items()]
        for host, address in players + [(CLIENT[0], CLIENT[1])]:
            run("ip", "-n", middle, "link", "add", "v" + host, "type", "veth", "peer", "name",
                "eth0", "netns", namespace(host))
            run("ip", "-n", middle, "link", "set", "v" + host, "master", "br0")
            run("ip", "-n", middle, "link", "set", "v" + host, "up")
            run("ip", "-n", namespace(host), "addr", "add", address + "/24", "dev", "eth0")
            run("ip", "-n", namespace(host), "link", "set", "eth0", "up")
            rules = os.path.join(self.work_dir, "watch-%s.nft" % host)
            with open(rules, "w") as out:
                out.write(UDP_COUNTER)
            run(*in_namespace(namespace(host), "nft", "-f", rules))

    def udp_sent(self, host):
        listing = run(*in_namespace(namespace(host), "nft", "list", "table", "inet", "watch")).stdout
        for word_before, word in zip(listing.split(), listing.split()[1:]):
            if word_before == "packets":
                return int(word)
        raise AssertionError("no UDP counter in " + host)

    def take_down(self):
        names, self.names = self.names, []
        for name in reversed(names):
            delete_namespace(name)


def text_rows(picture):
    """How many rows of text the picture holds: bands of pixel rows with dark pixels in them."""
    grey = picture.convert("L")
    width, height = grey.size
    pixels = grey.load()
    inked = [any(pixels[x, y] < 110 for x in range(width)) for y in range(height)]
    bands, previous = [], False
    for y, dark in enumerate(inked):
        if dark and not previous:
            bands.append([y, y])
        if dark:
            bands[-1][1] = y
        previous = dark
    return bands


class GamesOnThisNetwork(unittest.TestCase):
    def setUp(self):
        self.began = time.monotonic()
        self.work_dir = tempfile.mkdtemp(prefix="bixo-lan-")
        self.reaper = Reaper()
        self.network = LanNetwork(self.work_dir)
        self.desktops = {}
        self.addCleanup(self.clean_up)
        self.network.build()
        for host in list(HOSTS) + [CLIENT[0]]:
            self.desktops[host] = Desktop(namespace=namespace(host), reaper=self.reaper,
                                          work_dir=self.work_dir)

    def clean_up(self):
        for desktop in self.desktops.values():
            desktop.close()
        self.reaper.stop_all()
        self.network.take_down()
        shutil.rmtree(self.work_dir, ignore_errors=True)
        print("[ figure ] run time %.1f s" % (time.monotonic() - self.began))

    def start_copy(self, host):
        desktop = self.desktops[host]
        process = desktop.start([BIXO], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        setup = wait_for(lambda: desktop.window_of(process, "^Setup$"), 15)
        self.assertIsNotNone(setup, "the setup window did not open in " + host)
        return process, setup

    def start_host(self, host, announce):
        desktop = self.desktops[host]
        process, setup = self.start_copy(host)
        _, port, name = HOSTS[host]
        desktop.fill_in_setup(setup, True, "", port, name, announce=announce)
        window = wait_for(lambda: desktop.window_of(process, "^Listening for client$"), 10)
        self.assertIsNotNone(window, "the host in %s did not listen" % host)
        return process, window

    def listed(self, setup):
        picture = self.desktops[CLIENT[0]].image(setup, *LIST_AREA)
        return text_rows(picture) if picture else []

    def test_hosts_are_found_chosen_and_played_with(self):
        client_desktop = self.desktops[CLIENT[0]]
        client, setup = self.start_copy(CLIENT[0])
        client_desktop.xdotool("windowmove", setup, 0, 0)

        # With its boxes off a waiting host sends no UDP, nor does the listening setup window.
        quiet_host, _ = self.start_host("h1", announce=False)
        time.sleep(2.5)
        self.assertEqual(self.network.udp_sent("h1"), 0, "the quiet host sent UDP")
        self.assertEqual(self.network.udp_sent(CLIENT[0]), 0, "the setup window sent UDP")
        self.assertEqual(self.listed(setup), [], "a host with its box off was listed")
        self.reaper.stop(quiet_host)

        hosts = {}
        for host in HOSTS:
            hosts[host] = self.start_host(host, announce=True)
        since = time.monotonic()
        self.assertTrue(wait_for(lambda: len(self.listed(setup)) == 2, 2),
                        "both hosts were not listed within 2 s: %d rows" % len(self.listed(setup)))
        print("[ figure ] both hosts listed %.0f ms after the second listened"
              % ((time.monotonic() - since) * 1000))
        self.assertGreater(self.network.udp_sent("h1"), 0)
        self.assertEqual(self.network.udp_sent(CLIENT[0]), 0, "the setup window sent UDP")

        # The second host stops: it leaves the list once it has been quiet long enough.
        stopped = hosts.pop("h2")[0]
        self.reaper.stop(stopped)
        since = time.monotonic()
        self.assertTrue(wait_for(lambda: len(self.listed(setup)) == 1, NOT_HEARD_FOR + 2),
                        "the stopped host stayed in the list")
        print("[ figure ] the stopped host left the list after %.1f s" % (time.monotonic() - since))

        # Choosing the one left fills the server and its port; Ok plays with it.
        top, bottom = self.listed(setup)[0]
        client_desktop.click(setup, LIST_AREA[0] + 60, LIST_AREA[1] + (top + bottom) // 2)
        client_desktop.type_into(setup, 182, 85, CLIENT[2])
        client_desktop.click(setup, 190, 124)  # Ok
        host_process, host_window = hosts["h1"]
        caption = "^%s VS %s$" % (HOSTS["h1"][2], CLIENT[2])
        self.assertIsNotNone(wait_for(lambda: client_desktop.window_of(client, caption), 10),
                             "the client did not play with the chosen host")
        self.assertIsNotNone(wait_for(lambda: self.desktops["h1"].window_of(host_process,
                                                                            caption), 10))
        self.desktops["h1"].request_close(host_window)
        self.assertEqual(host_process.wait(timeout=10), 0)
        goodbye = wait_for(lambda: client_desktop.window_of(client, "^Bixo for network$"), 10)
        self.assertIsNotNone(goodbye, "the client did not show the goodbye box")
        client_desktop.xdotool("windowfocus", goodbye)
        client_desktop.xdotool("key", "Return")
        self.assertEqual(client.wait(timeout=10), 0)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    if os.geteuid() != 0:
        sys.exit("lan_games.py makes network namespaces and needs root")
    BIXO = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
