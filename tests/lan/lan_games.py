#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Games on this network between real copies of the game: three network namespaces on one bridge,
two hosts that announce their games and a joining player's setup window that lists them. Checks
that with the host's boxes off neither a waiting host nor a client's setup window sends any UDP;
that both announcing hosts are listed within 2 s; that a host that stops leaves the list; and that
choosing the other one fills the boxes, so that Ok plays a game with it that ends with the
goodbye box. A stranger's table then checks, each row with a stranger in a fourth namespace
(32 games of its own sent first, the host's instance copied from its own address, from the host's
forged address, over IPv4 for a host heard over IPv6 alone, a flood of 50,000 beacons), that the
real host is listed within 2 s with its own address, port and name, stays so, and leaves the list
within 0.5 s of its window closing. Runs as root (it makes namespaces) and prints its run time.

Usage: /usr/bin/python3 lan_games.py PATH_TO_BIXO
       /usr/bin/python3 lan_games.py --stranger KIND  (the stranger, run inside its namespace)
"""

import os
import re
import select
import socket
import struct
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
STRANGER = ("st", "10.124.0.66")
# The list of games in the setup window, inside its frame: where the entries' text rows are.
LIST_AREA = (7, 167, 238, 60)
# The list's text without the room that a scroll bar takes at its right.
ENTRY_AREA = (7, 167, 210, 60)
NOT_HEARD_FOR = 3  # seconds, the game's own
BEACON_PORT = 43210
BEACON_GROUP_IPV4 = "239.255.43.21"
BEACON_GROUP_IPV6 = "ff02::4321"
LISTED_WITHIN = 2  # seconds
GONE_WITHIN = 0.5  # seconds
STAYS_CHECKED_FOR = 3  # seconds
FLOOD_BEACONS = 50000
# The stranger resends its beacons faster than the host, so that the listener hears them more.
STRANGER_RESEND = 0.25  # seconds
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
        players = list(HOSTS) + [CLIENT[0], STRANGER[0]]
        for name in [middle] + [namespace(host) for host in players]:
            self.names.append(name)
            make_namespace(name)
        run("ip", "-n", middle, "link", "add", "br0", "type", "bridge")
        # Multicast goes to every port of the bridge, heard or not, as on a plain switch.
        run("ip", "-n", middle, "link", "set", "br0", "type", "bridge", "mcast_snooping", "0")
        run("ip", "-n", middle, "link", "set", "br0", "up")
        players = [(host, address) for host, (address, _, _) in HOSTS.items()]
        for host, address in players + [(CLIENT[0], CLIENT[1]), STRANGER]:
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

    def ipv6_only(self, host):
        """Takes the player's IPv4 address away and gives it an IPv6 link-local one."""
        run("ip", "-n", namespace(host), "addr", "flush", "dev", "eth0", "scope", "global")
        self.ipv6_on(host)

    def ipv6_on(self, host):
        name = namespace(host)
        for setting in ("accept_dad=0", "disable_ipv6=0"):
            for face in ("all", "default", "eth0"):
                run(*in_namespace(name, "sysctl", "-q", "-w",
                                  "net.ipv6.conf.%s.%s" % (face, setting)))
        wait_for(lambda: "fe80::" in run("ip", "-n", name, "-6", "addr", "show", "dev",
                                          "eth0").stdout, 5)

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

    def entries_shown(self, setup):
        """The pictures of the entries that the list shows once scrolled to its end, where the
        entries heard last are, one picture per row of text."""
        desktop = self.desktops[CLIENT[0]]
        desktop.xdotool("mousemove", "--window", setup, LIST_AREA[0] + 60, LIST_AREA[1] + 30,
                        "click", "--repeat", "12", "--delay", "1", "5")
        desktop.xdotool("mousemove", "--window", setup, 2, 2)
        picture = desktop.image(setup, *ENTRY_AREA)
        if not picture:
            return []
        return [picture.crop((0, top, picture.width, bottom + 1)).tobytes()
                for top, bottom in text_rows(picture)]

    def start_stranger(self, kind):
        stranger = self.reaper.start(
            in_namespace(namespace(STRANGER[0]), sys.executable, os.path.abspath(__file__),
                         "--stranger", kind), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        ready, _, _ = select.select([stranger.stdout], [], [], 10)
        self.assertTrue(ready and stranger.stdout.readline().strip() == b"sending",
                        "the stranger did not start sending")
        return stranger

    def close_host(self, host, setup, own_entry):
        """Closes the waiting host's window; how long its entry stayed listed after that."""
        process, window = host
        self.desktops["h1"].request_close(window)
        since = time.monotonic()
        wait_for(lambda: own_entry not in self.entries_shown(setup), NOT_HEARD_FOR + 2)
        gone_after = time.monotonic() - since
        self.assertEqual(process.wait(timeout=10), 0)
        return gone_after

    def test_strangers_neither_hide_nor_redirect_the_host(self):
        rows = [  # the stranger's kind, and whether it sends before the host starts
            ("fakes", True),
            ("copy", False),
            ("forged source", False),
            ("flood", True),
            ("copy over ipv4", False),
        ]
        for kind, stranger_first in rows:
            with self.subTest(kind):
                started = []
                try:
                    self.stranger_row(kind, stranger_first, started)
                finally:
                    # A row that failed leaves nothing running into the next one.
                    self.reaper.stop(*started)

    def stranger_row(self, kind, stranger_first, started):
        if kind == "copy over ipv4":
            self.network.ipv6_only("h1")
            self.network.ipv6_on(CLIENT[0])
            self.network.ipv6_on(STRANGER[0])
        client, setup = self.start_copy(CLIENT[0])
        started.append(client)
        self.desktops[CLIENT[0]].xdotool("windowmove", setup, 0, 0)
        host = self.start_host("h1", announce=True)
        started.append(host[0])
        # The host alone: its entry as the player sees it, with its own address, port and name,
        # in the list's first row (a long one brings a scroll bar below it).
        shown = wait_for(lambda: self.entries_shown(setup), 5)
        self.assertTrue(shown, "the host alone was not listed")
        own_entry = shown[0]
        if stranger_first:
            print("[ figure ] %s: the host alone left the list %.2f s after its window closed"
                  % (kind, self.close_host(host, setup, own_entry)))
            started.append(self.start_stranger(kind))
            time.sleep(1.5)
            host = self.start_host("h1", announce=True)
            started.append(host[0])
        else:
            started.append(self.start_stranger(kind))
        since = time.monotonic()
        listed = wait_for(lambda: own_entry in self.entries_shown(setup), NOT_HEARD_FOR + 2)
        listed_after = time.monotonic() - since
        missed, checks = 0, 0
        if listed:
            until = time.monotonic() + STAYS_CHECKED_FOR
            while time.monotonic() < until:
                checks += 1
                missed += own_entry not in self.entries_shown(setup)
                time.sleep(0.2)
        gone_after = self.close_host(host, setup, own_entry)
        print("[ figure ] %s: host listed %s; missing in %d of %d checks over %d s; gone %.2f s "
              "after its window closed" % (kind, "after %.2f s" % listed_after if listed
                                           else "never", missed, checks, STAYS_CHECKED_FOR,
                                           gone_after))
        self.assertTrue(listed and listed_after <= LISTED_WITHIN,
                        "the host was not listed within %d s" % LISTED_WITHIN)
        self.assertEqual(missed, 0, "the host's entry did not stay as it was")
        self.assertLessEqual(gone_after, GONE_WITHIN, "the closed host stayed listed")


def beacon(instance, port, name):
    return ("BIXO-LAN 1 A %016x %d %s" % (instance, port, name)).encode()


def heard_instance(family):
    """The instance of the host Ann's beacon, heard on the beacon's group of the family."""
    ear = socket.socket(family, socket.SOCK_DGRAM)
    ear.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if family == socket.AF_INET:
        ear.bind(("", BEACON_PORT))
        ear.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                       socket.inet_aton(BEACON_GROUP_IPV4) + socket.inet_aton(STRANGER[1]))
    else:
        ear.bind(("::", BEACON_PORT))
        ear.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_JOIN_GROUP,
                       socket.inet_pton(socket.AF_INET6, BEACON_GROUP_IPV6)
                       + struct.pack("@I", socket.if_nametoindex("eth0")))
    ear.settimeout(10)
    while True:
        found = re.fullmatch(rb"BIXO-LAN 1 A ([0-9a-f]{16}) \d+ Ann", ear.recv(600))
        if found:
            return int(found.group(1), 16)


def forged(source, destination, payload):
    """An IPv4 datagram to the beacon's port whose sender is source, whoever sends it."""
    udp = struct.pack("!HHHH", BEACON_PORT, BEACON_PORT, 8 + len(payload), 0) + payload
    header = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), 0, 0, 1, socket.IPPROTO_UDP, 0,
                         socket.inet_aton(source), socket.inet_aton(destination))
    return header + udp


def be_the_stranger(kind):
    """Sends the stranger's beacons until stopped; prints "sending" once they go out."""
    out = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    out.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 1)
    out.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(STRANGER[1]))
    group = (BEACON_GROUP_IPV4, BEACON_PORT)
    if kind in ("fakes", "flood"):
        count = 32 if kind == "fakes" else FLOOD_BEACONS
        # The flood is spread over two seconds, the fakes go at once; both again and again.
        period, burst = (1.0, count) if kind == "fakes" else (2.0, 500)
        print("sending", flush=True)
        while True:
            began = time.monotonic()
            for first in range(0, count, burst):
                for k in range(first, min(first + burst, count)):
                    out.sendto(beacon(0x5000 + k, 4000, "Fake %d" % k), group)
                pause = began + period * (first + burst) / count - time.monotonic()
                time.sleep(max(0, pause))
    instance = heard_instance(socket.AF_INET6 if kind == "copy over ipv4" else socket.AF_INET)
    if kind == "forged source":
        raw = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW)
        datagram = forged(HOSTS["h1"][0], CLIENT[1], beacon(instance, 9999, "Ann (spoof)"))
        send = lambda: raw.sendto(datagram, (CLIENT[1], 0))  # noqa: E731
    else:
        port = 4321 if kind == "copy over ipv4" else 9999
        send = lambda: out.sendto(beacon(instance, port, "Ann (spoof)"), group)  # noqa: E731
    print("sending", flush=True)
    while True:
        send()
        time.sleep(STRANGER_RESEND)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--stranger":
        be_the_stranger(sys.argv[2])
        sys.exit(0)
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    if os.geteuid() != 0:
        sys.exit("lan_games.py makes network namespaces and needs root")
    BIXO = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
