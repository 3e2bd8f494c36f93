#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Games on this network between real copies of the game: three network namespaces on one bridge,
two hosts that announce their games and a joining player's setup window that lists them. Checks
that with the host's boxes off neither a waiting host nor a client's setup window sends any UDP;
that both announcing hosts are listed within 2 s; that a host that stops leaves the list; and that
choosing the other one fills the boxes, so that Ok plays a game with it that ends with the
goodbye box. Two strangers' tables then check, each row with a stranger in a fourth namespace,
the list's rows as a screen reader reads them. In the first, the stranger starts while the
player's window is open (32 games of its own sent first, 32 games from 32 forged addresses sent
first, the host's instance copied from its own address, from the host's forged address, over IPv4
for a host heard over IPv6 alone, a flood of 50,000 beacons, the whole beacon of a host heard over
IPv4 and IPv6 copied with the host's addresses named beside the stranger's): the real host is
listed within 2 s with its own address, port and name (one row under its IPv4 address for the
host heard both ways), marked where the stranger's copy is listed beside it, stays
so, and leaves the list within 0.5 s of its window closing. In the second, the stranger and the
host are both at it before the player opens the window (the host's whole beacon copied from the
stranger's own address, the same over IPv4 for a host heard over IPv6 alone, a stream of goodbyes
from the host's forged address): the host's own entry is listed within 2 s of the window opening
and in every look from then on for 10 s, and a copy is listed apart, under its own address, both
marked. Runs as root (it makes namespaces) and prints its run time.

It exits with 1 when a test failed, and with 77 where it cannot run (not root, no network
namespaces, or a tool missing); every namespace, process and file it makes is removed again,
also when it is interrupted or runs out of --timeout seconds (gametools/frame.py).

Usage: /usr/bin/python3 -B lan_games.py PATH_TO_BIXO [--timeout 240] [UNITTEST OPTIONS]
       /usr/bin/python3 -B lan_games.py --stranger KIND  (the stranger, run inside its namespace)
"""

import argparse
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

from gametools import frame  # noqa: E402
from gametools.desktop import Desktop  # noqa: E402
from gametools.namespaces import delete_namespace, in_namespace, make_namespace, run  # noqa: E402
from gametools.processes import Reaper  # noqa: E402
from gametools.screen_reader import WINDOW_LOOKUP, ScreenReader  # noqa: E402
from gametools.waiting import wait_for  # noqa: E402
from install.shown_texts import texts_by_name  # noqa: E402

BIXO = ""
PREFIX = "bixolan%d" % os.getpid()
HOSTS = {"h1": ("10.124.0.1", 4321, "Ann"), "h2": ("10.124.0.2", 4322, "Bea")}
CLIENT = ("cl", "10.124.0.3", "Cy")
STRANGER = ("st", "10.124.0.66")
# The list of games in the setup window, inside its frame: where the entries' text rows are.
LIST_AREA = (7, 167, 238, 60)
NOT_HEARD_FOR = 3  # seconds, the game's own
BEACON_PORT = 43210
BEACON_GROUP_IPV4 = "239.255.43.21"
BEACON_GROUP_IPV6 = "ff02::4321"
LISTED_WITHIN = 2  # seconds
GONE_WITHIN = 0.5  # seconds
STAYS_CHECKED_FOR = 3  # seconds
# With the stranger at it before the window opens, the host is looked for this long after the
# first 2 s.
STAYS_AFTER_OPENING_FOR = 10  # seconds
FORGED_SOURCES = 32
# A stream of forged goodbyes, far more often than the host announces itself.
GOODBYE_RESEND = 0.1  # seconds
SOURCE_ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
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

    def dual_stack(self, host):
        """Gives the player its IPv4 address back, if a row before took it, and IPv6 beside it."""
        name = namespace(host)
        address = HOSTS[host][0] if host in HOSTS else dict([CLIENT[:2], STRANGER])[host]
        if address + "/" not in run("ip", "-n", name, "-4", "addr", "show", "dev", "eth0").stdout:
            run("ip", "-n", name, "addr", "add", address + "/24", "dev", "eth0")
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


# Prints the accessible texts of the rows of the window's list with the given name, one a line;
# run with the process id, the window's title and the list's name.
_LIST_ROWS = WINDOW_LOOKUP + """
def list_named(node, name, depth=0):
    if node is None or depth > 8:
        return None
    if node.get_role() == Atspi.Role.LIST and node.get_name() == name:
        return node
    for index in range(node.get_child_count()):
        found = list_named(node.get_child_at_index(index), name, depth + 1)
        if found is not None:
            return found
    return None

looked = list_named(window(), sys.argv[3])
if looked is None:
    sys.exit(1)
for index in range(looked.get_child_count()):
    row = looked.get_child_at_index(index)
    if row is not None and row.get_role() == Atspi.Role.LIST_ITEM:
        print(row.get_name())
"""


def header_texts():
    """The game's texts from its texts headers, by name, as the code holds them."""
    return texts_by_name(SOURCE_ROOT)


def marked_row_pattern(entry):
    """The accessible text of a marked row of the entry, as reach/reach_texts.h words it, with
    which of them it is and how many there are as its two groups."""
    words = header_texts()["LanGameAlikeAccessibleText"]
    pattern = re.escape(words).replace("%1", re.escape(entry), 1)
    return re.compile(pattern.replace("%2", r"(\d+)", 1).replace("%3", r"(\d+)", 1) + "$")


def entry_text(address, port, name):
    return header_texts()["LanGameEntryText"].replace("%1", name, 1).replace(
        "%2", address, 1).replace("%3", str(port), 1)


def find_row(rows, entry):
    """The entry's row as it stands among the rows: (row, marked), or None when it is not there."""
    marked = marked_row_pattern(entry)
    for row in rows:
        if row == entry:
            return row, False
        if marked.match(row):
            return row, True
    return None


class GamesOnThisNetwork(unittest.TestCase):
    def setUp(self):
        self.began = time.monotonic()
        self.work_dir = tempfile.mkdtemp(prefix="bixo-lan-")
        self.reaper = Reaper()
        self.network = LanNetwork(self.work_dir)
        self.desktops = {}
        self.addCleanup(self.clean_up)
        # Stopped by a signal or its time, the run takes the test's network down itself.
        RUN.keep(self.clean_up)
        self.network.build()
        for host in list(HOSTS) + [CLIENT[0]]:
            self.desktops[host] = Desktop(namespace=namespace(host), reaper=self.reaper,
                                          work_dir=self.work_dir)

    def clean_up(self):
        """Takes down what the test made; a second time, it finds nothing left to take down."""
        desktops, self.desktops = list(self.desktops.values()), {}
        for desktop in desktops:
            desktop.close()
        self.reaper.stop_all()
        self.network.take_down()
        if os.path.isdir(self.work_dir):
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

    def rows(self, client):
        """The accessible texts of the rows of the client's list of games, as a screen reader
        reads them; [] while there is no such window or list."""
        try:
            looked = subprocess.run(
                ["/usr/bin/python3", "-c", _LIST_ROWS, str(client.pid), "Setup",
                 header_texts()["LanGamesTitle"]],
                env=self.reader.env, capture_output=True, text=True, timeout=10)
        except subprocess.TimeoutExpired:
            return []
        return looked.stdout.splitlines() if looked.returncode == 0 else []

    def start_stranger(self, kind):
        stranger = self.reaper.start(
            in_namespace(namespace(STRANGER[0]), sys.executable, os.path.abspath(__file__),
                         "--stranger", kind), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        ready, _, _ = select.select([stranger.stdout], [], [], 10)
        self.assertTrue(ready and stranger.stdout.readline().strip() == b"sending",
                        "the stranger did not start sending")
        return stranger

    def close_host(self, host, client, own_entry):
        """Closes the waiting host's window; how long its entry stayed listed after that."""
        process, window = host
        self.desktops["h1"].request_close(window)
        since = time.monotonic()
        wait_for(lambda: not find_row(self.rows(client), own_entry), NOT_HEARD_FOR + 2)
        gone_after = time.monotonic() - since
        self.assertEqual(process.wait(timeout=10), 0)
        return gone_after

    def host_address(self, host, ipv6):
        if not ipv6:
            return HOSTS[host][0]
        shown = run("ip", "-n", namespace(host), "-6", "addr", "show", "dev", "eth0", "scope",
                    "link").stdout
        # The row leaves out the interface that the joining machine adds to a link-local address.
        return re.search(r"inet6 (fe80:\S+)/", shown).group(1)

    def test_strangers_neither_hide_nor_redirect_the_host(self):
        self.reader = ScreenReader(self.desktops[CLIENT[0]])
        rows = [  # the stranger's kind, whether it sends before the host starts, whether a copy
            # of the host's game is listed beside it (and both are marked)
            ("fakes", True, False),
            ("forged sources", True, False),
            ("copy", False, True),
            ("forged source", False, True),
            ("flood", True, False),
            ("copy over ipv4", False, True),
            ("copy of a dual-stack host", False, True),
        ]
        for kind, stranger_first, copied in rows:
            with self.subTest(kind):
                started = []
                try:
                    self.stranger_row(kind, stranger_first, copied, started)
                finally:
                    # A row that failed leaves nothing running into the next one.
                    self.reaper.stop(*started)

    def stranger_row(self, kind, stranger_first, copied, started):
        ipv6 = kind == "copy over ipv4"
        dual_stack = kind == "copy of a dual-stack host"
        if ipv6:
            self.network.ipv6_only("h1")
        elif dual_stack:
            # Heard over both families, the host is one row under its IPv4 address.
            self.network.dual_stack("h1")
        if ipv6 or dual_stack:
            self.network.ipv6_on(CLIENT[0])
            self.network.ipv6_on(STRANGER[0])
        own_entry = entry_text(self.host_address("h1", ipv6), HOSTS["h1"][1], HOSTS["h1"][2])
        client, setup = self.start_copy(CLIENT[0])
        started.append(client)
        host = self.start_host("h1", announce=True)
        started.append(host[0])
        self.assertTrue(wait_for(lambda: find_row(self.rows(client), own_entry) == (own_entry,
                                                                                    False), 5),
                        "the host alone was not listed as %r: %r" % (own_entry,
                                                                    self.rows(client)))
        if stranger_first:
            print("[ figure ] %s: the host alone left the list %.2f s after its window closed"
                  % (kind, self.close_host(host, client, own_entry)))
            started.append(self.start_stranger(kind))
            time.sleep(1.5)
            host = self.start_host("h1", announce=True)
            started.append(host[0])
        else:
            started.append(self.start_stranger(kind))
        since = time.monotonic()
        listed = wait_for(lambda: find_row(self.rows(client), own_entry), NOT_HEARD_FOR + 2)
        listed_after = time.monotonic() - since
        missed, unmarked, checks = 0, 0, 0
        if listed:
            until = time.monotonic() + STAYS_CHECKED_FOR
            while time.monotonic() < until:
                checks += 1
                found = find_row(self.rows(client), own_entry)
                missed += not found
                unmarked += bool(found) and copied and not found[1]
                time.sleep(0.1)
        if dual_stack:
            # The copy names the host's addresses beside its own, and is still listed apart; the
            # host's link-local address is in no row of its own.
            rows = self.rows(client)
            copy = find_row(rows, entry_text(STRANGER[1], HOSTS["h1"][1], HOSTS["h1"][2]))
            self.assertTrue(copy and copy[1], "the copy was not listed apart: %r" % rows)
            link_local = self.host_address("h1", True)
            self.assertFalse([row for row in rows if link_local in row],
                             "the host's IPv6 address was listed apart: %r" % rows)
        gone_after = self.close_host(host, client, own_entry)
        print("[ figure ] %s: host listed %s; missing in %d of %d looks over %d s, unmarked "
              "beside its copy in %d; gone %.2f s after its window closed"
              % (kind, "after %.2f s" % listed_after if listed else "never", missed, checks,
                 STAYS_CHECKED_FOR, unmarked, gone_after))
        self.assertTrue(listed and listed_after <= LISTED_WITHIN,
                        "the host was not listed within %d s" % LISTED_WITHIN)
        self.assertEqual(missed, 0, "the host's entry did not stay listed")
        self.assertEqual(unmarked, 0, "the host's entry beside its copy was not marked")
        self.assertLessEqual(gone_after, GONE_WITHIN, "the closed host stayed listed")

    def test_strangers_before_the_window_opens_hide_no_host(self):
        self.reader = ScreenReader(self.desktops[CLIENT[0]])
        rows = [  # the stranger's kind, whether it sends before the host starts, the address
            # that a copy of the host's game is listed under (and both marked), if any; the
            # stranger is at it before the window opens in each
            ("whole copy", False, STRANGER[1]),
            ("forged goodbyes", False, None),
            ("whole copy over ipv4", False, STRANGER[1]),
        ]
        for kind, stranger_first, copy_address in rows:
            with self.subTest(kind):
                started = []
                try:
                    self.early_stranger_row(kind, stranger_first, copy_address, started)
                finally:
                    self.reaper.stop(*started)

    def early_stranger_row(self, kind, stranger_first, copy_address, started):
        ipv6 = kind == "whole copy over ipv4"
        if ipv6:
            self.network.ipv6_only("h1")
            self.network.ipv6_on(CLIENT[0])
            self.network.ipv6_on(STRANGER[0])
        _, port, name = HOSTS["h1"]
        own_entry = entry_text(self.host_address("h1", ipv6), port, name)
        copy_entry = copy_address and entry_text(copy_address, port, name)
        if stranger_first:
            started.append(self.start_stranger(kind))
        host = self.start_host("h1", announce=True)
        started.append(host[0])
        if not stranger_first:
            started.append(self.start_stranger(kind))
        # The stranger's datagrams go on for a while before the player opens the window.
        time.sleep(1.5)
        client, _ = self.start_copy(CLIENT[0])
        started.append(client)
        opened = time.monotonic()
        first_look = None
        looks, missed, copy_missed, unmarked = 0, 0, 0, 0
        while time.monotonic() < opened + LISTED_WITHIN + STAYS_AFTER_OPENING_FOR:
            looked_at = time.monotonic()
            rows = self.rows(client)
            found = find_row(rows, own_entry)
            if found and first_look is None:
                first_look = looked_at - opened
            if looked_at >= opened + LISTED_WITHIN:
                looks += 1
                missed += not found
                if copy_entry:
                    copy = find_row(rows, copy_entry)
                    copy_missed += not copy
                    unmarked += not (found and found[1] and copy and copy[1])
            time.sleep(0.1)
        print("[ figure ] %s: the host's own entry first seen %s after the window opened; from "
              "2 s on missing in %d of %d looks%s" % (
                  kind, "%.2f s" % first_look if first_look is not None else "never", missed,
                  looks, "; its copy missing in %d, the two not both marked in %d" % (
                      copy_missed, unmarked) if copy_entry else ""))
        self.assertIsNotNone(first_look, "the host's own entry was never listed")
        self.assertLessEqual(first_look, LISTED_WITHIN, "the host was not listed within 2 s")
        self.assertGreater(looks, 0)
        self.assertEqual(missed, 0, "the host's own entry did not stay listed")
        self.assertEqual(copy_missed, 0, "the copy was not listed apart")
        self.assertEqual(unmarked, 0, "the host's entry and its copy were not both marked")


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


def heard_names(instance):
    """The addresses that the host of the instance names in its beacon heard over IPv4."""
    ear = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    ear.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    ear.bind(("", BEACON_PORT))
    ear.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                   socket.inet_aton(BEACON_GROUP_IPV4) + socket.inet_aton(STRANGER[1]))
    ear.settimeout(10)
    while True:
        found = re.fullmatch(rb"BIXO-LAN 1 S %016x ([0-9a-f.: ]+)" % instance, ear.recv(600))
        if found:
            return found.group(1).decode().split(" ")


def forged(source, destination, payload):
    """An IPv4 datagram to the beacon's port whose sender is source, whoever sends it."""
    udp = struct.pack("!HHHH", BEACON_PORT, BEACON_PORT, 8 + len(payload), 0) + payload
    header = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), 0, 0, 1, socket.IPPROTO_UDP, 0,
                         socket.inet_aton(source), socket.inet_aton(destination))
    return header + udp


def goodbye(instance):
    return ("BIXO-LAN 1 G %016x" % instance).encode()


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
    raw = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW)
    if kind == "forged sources":
        # One game from each of the addresses from .100 on, none of them the stranger's own.
        base = struct.unpack("!I", socket.inet_aton(STRANGER[1]))[0] - 66 + 100
        datagrams = [forged(socket.inet_ntoa(struct.pack("!I", base + k)), CLIENT[1],
                            beacon(0x6000 + k, 4000, "Fake %d" % k))
                     for k in range(FORGED_SOURCES)]
        print("sending", flush=True)
        while True:
            for datagram in datagrams:
                raw.sendto(datagram, (CLIENT[1], 0))
            time.sleep(1.0)
    over_ipv6 = kind in ("copy over ipv4", "whole copy over ipv4")
    instance = heard_instance(socket.AF_INET6 if over_ipv6 else socket.AF_INET)
    resend = STRANGER_RESEND
    if kind == "forged source":
        datagram = forged(HOSTS["h1"][0], CLIENT[1], beacon(instance, 9999, "Ann (spoof)"))
        send = lambda: raw.sendto(datagram, (CLIENT[1], 0))  # noqa: E731
    elif kind == "forged goodbyes":
        datagram = forged(HOSTS["h1"][0], CLIENT[1], goodbye(instance))
        send = lambda: raw.sendto(datagram, (CLIENT[1], 0))  # noqa: E731
        resend = GOODBYE_RESEND
    elif kind == "copy of a dual-stack host":
        # The whole beacon from its own address, naming the host's addresses beside its own.
        named = ("BIXO-LAN 1 S %016x %s" % (
            instance, " ".join([STRANGER[1]] + heard_names(instance)))).encode()

        def send():
            out.sendto(beacon(instance, 4321, "Ann"), group)
            out.sendto(named, group)
    elif kind in ("whole copy", "whole copy over ipv4"):
        send = lambda: out.sendto(beacon(instance, 4321, "Ann"), group)  # noqa: E731
    else:
        port = 4321 if kind == "copy over ipv4" else 9999
        send = lambda: out.sendto(beacon(instance, port, "Ann (spoof)"), group)  # noqa: E731
    print("sending", flush=True)
    while True:
        send()
        time.sleep(resend)


# What the LAN games need besides root and network namespaces.
TOOLS = ("ip", "nft", "sysctl", "Xvfb", "xdotool", "dbus-daemon")
FILES = ("/usr/libexec/at-spi-bus-launcher",)
# The run of the whole table is bounded by this, in seconds, unless --timeout says otherwise.
RUN_TIMEOUT_S = 240
# The run that the tests' clean-ups are kept in, so that they run however it ends.
RUN = None


def play_the_table(games, unittest_argv):
    global RUN
    RUN = games
    program = unittest.main(argv=unittest_argv, verbosity=2, exit=False)
    result = program.result
    failed = len(result.failures) + len(result.errors) + len(result.unexpectedSuccesses)
    for _ in range(result.testsRun - failed - len(result.skipped)):
        games.tally(True)
    for _ in range(failed):
        games.tally(False)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--stranger":
        be_the_stranger(sys.argv[2])
        sys.exit(0)
    arguments = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    arguments.add_argument("bixo")
    arguments.add_argument("--timeout", type=float, default=RUN_TIMEOUT_S)
    options, rest = arguments.parse_known_args()
    BIXO = os.path.abspath(options.bixo)
    sys.exit(frame.run_games("the LAN games", frame.lacking(tools=TOOLS, files=FILES),
                             options.timeout, "bixo-lan-run-",
                             lambda games: play_the_table(games, [sys.argv[0]] + rest)))
