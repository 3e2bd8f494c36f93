#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The host's port opened on a home router, checked in a home network of namespaces of its own
(home_network.py): a "lan" host behind a "router" that runs miniupnpd (NAT-PMP and UPnP IGD) and
translates its addresses, and a "wan" host on the internet side.

First a table of the router's answers, each against a fresh miniupnpd (or none), asked by the
reach layer alone (router_probe, built beside the game): the waiting field's words, byte for byte,
what the router holds while the game waits, and that after the game it holds no mapping of ours
and still holds another program's:
- NAT-PMP and UPnP on: opened through NAT-PMP on the same port;
- UPnP alone: opened through UPnP on the same port;
- no daemon: NAT-PMP fails at once, UPnP gives up, and the words say to forward the port by hand;
- a WAN address in 100.64.0.0/10, through NAT-PMP and through UPnP alone: the shared-address words;
- another program's mapping of the same external port to another internal port, through NAT-PMP
  and through UPnP alone: the game is given the next port, and the other mapping stays.

Then a whole game: a real server copy of the game in the lan host, under Xvfb, with "Open the
port on my router" ticked in its setup window (the other box left off); a real client copy in the
wan host connects to the router's real WAN address and the port that the router opened, as the
server's waiting field shows it (its picture kept where --picture or $BIXO_TEST_PICTURES asks,
nowhere by default); the client's player closes its
window after a few seconds of play, the server shows the goodbye box (pixel for pixel the one
that a game over loopback shows), both copies end with status 0, and the router holds no mapping.
Before it, a server whose player closes its window while it waits, its port mapped, ends with
status 0 and leaves no mapping either.

It prints a line per case with its timings and "N passed, M failed in S s", and exits with 1
when a case failed, with 77 when it cannot run here: it runs as root, makes network namespaces
and needs ip, nft, sysctl, miniupnpd, upnpc, Xvfb and xdotool. Every namespace, process and file
it makes is removed again, also when it fails, is interrupted or runs out of --timeout seconds
(gametools/frame.py).

Then a table of routers that misbehave (fake_router.py, or miniupnpd whose mapping is removed
behind the game's back): one that says it is disconnected, reports 127.0.0.1, 0.0.0.0, 10.1.2.3
or a megabyte of digits as its address, never answers its control calls, trickles a byte every
4 s, sends a description or an answer to GetExternalIPAddress that never ends, drops the
mapping, refuses its renewal, or grants the mapping or its renewal through NAT-PMP for 0 s. For
each, asked by router_probe (which looks at a held mapping every second instead of every minute):
the field's words in turn, the first within 5 s, and letting go within 2.5 s; and asked by a real
host under Xvfb: a LAN player joins meanwhile, and the host's player's close ends the host with
status 0 within the row's bound (2 s where the router answers at once, 2.5 s where it keeps the
game waiting). All the while, the probe's and the host's peak memory (VmHWM) stays within 64 MiB
of what it was before the router was asked; a copy that goes past that is stopped there and then,
and its row fails.

Usage: /usr/bin/python3 -B router_games.py PATH_TO_BIXO PATH_TO_ROUTER_PROBE [--timeout 400]
           [--picture docs/waiting-router.png] [--faults-only] [--only WORDS]
"""

import argparse
import os
import queue
import re
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gametools.desktop import Desktop  # noqa: E402
from gametools.namespaces import NetworkError, in_namespace, run  # noqa: E402
from gametools import frame  # noqa: E402
from gametools.processes import Reaper, exit_statuses  # noqa: E402
from gametools.waiting import wait_for  # noqa: E402
from home_network import (DECLARED_PUBLIC, LAN_HOST, LAN_ROUTER, WAN_PRIVATE,  # noqa: E402
                          WAN_SHARED, HomeNetwork)

PORT = 4321
OTHER_INTERNAL_PORT = 5555
SERVER_NAME = "Ann"
CLIENT_NAME = "Bob"
CAPTION = SERVER_NAME + " VS " + CLIENT_NAME
BOX_TITLE = "Bixo for network"
FIELD_WIDTH, FIELD_HEIGHT = 309, 213
PLAY_SECONDS = 4

ASKING = "Asking the router to open port %d\u2026" % PORT
OPENED = "From the internet: %s port %d"
SILENT = "The router did not answer: forward TCP port %d to %s by hand." % (PORT, LAN_HOST)
SHARED = ("Your provider shares one address among many customers: players on the internet "
          "cannot reach this game.")
NOT_CONNECTED = ("The router says it is not connected to the internet: players there cannot "
                 "reach this game until it is.")
REFUSED = ("The router would not open the port: forward TCP port %d to %s by hand."
           % (PORT, LAN_HOST))
LOST = ("The router no longer forwards port %d: forward TCP port %d to %s by hand, or host the "
        "game again." % (PORT, PORT, LAN_HOST))
FAKE_ROUTER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fake_router.py")
# The README's bound on "Asking the router…", and on the end of a game with the router box on.
ASKING_BOUND_MS = 5000
CLOSING_BOUND_S = 2.5
# Where the router answers at once, however much it sends, nothing holds the end of a game up.
PROMPT_CLOSING_BOUND_S = 2.0
# How far the probe's and the host's peak memory may rise while the router is asked: a real
# router's answers take a few tens of KiB.
MEMORY_RISE_BOUND = 64 << 20
# How often the peak memory is looked at: an answer that never ends grows it by a few hundred
# MiB a second, so a copy past its bound is stopped before it takes the machine's memory.
MEMORY_LOOK_S = 0.02
# How often the probe looks at a held mapping again in these tests, instead of every minute.
RECHECK_MS = 1000
# A later answer comes within a recheck, a search for the router and the bound of an exchange.
LATER_ANSWER_S = 8


class Failure(Exception):
    """A case did not go as it must; the text says what was seen."""


# (name, WAN side, router started, NAT-PMP on, declared public address, other program's mapping,
#  the answer's words, the way it came, the external port of our mapping)
CASES = [
    ("NAT-PMP and UPnP", WAN_PRIVATE, True, True, True, False,
     OPENED % (DECLARED_PUBLIC, PORT), "NAT-PMP", PORT),
    ("UPnP alone", WAN_PRIVATE, True, False, True, False,
     OPENED % (DECLARED_PUBLIC, PORT), "UPnP", PORT),
    ("no daemon", WAN_PRIVATE, False, True, True, False, SILENT, "none", None),
    ("shared WAN address, NAT-PMP", WAN_SHARED, True, True, False, False, SHARED, "NAT-PMP", None),
    ("shared WAN address, UPnP alone", WAN_SHARED, True, False, False, False, SHARED, "UPnP",
     None),
    ("another program's port, NAT-PMP", WAN_PRIVATE, True, True, True, True,
     OPENED % (DECLARED_PUBLIC, PORT + 1), "NAT-PMP", PORT + 1),
    ("another program's port, UPnP alone", WAN_PRIVATE, True, False, True, True,
     OPENED % (DECLARED_PUBLIC, PORT + 1), "UPnP", PORT + 1),
]


# (name, the router: a fault of fake_router.py or "miniupnpd" with UPnP alone, what is done to
#  the router after its first answer, the answers' (words, way) in turn, the bound in seconds on
#  the host's end after its player closes it)
FAULT_CASES = [
    ("reports itself Disconnected", "igd-disconnected", None, [(NOT_CONNECTED, "UPnP")],
     PROMPT_CLOSING_BOUND_S),
    ("external 127.0.0.1", "igd-external:127.0.0.1", None, [(REFUSED, "UPnP")],
     PROMPT_CLOSING_BOUND_S),
    ("external 0.0.0.0", "igd-external:0.0.0.0", None, [(REFUSED, "UPnP")],
     PROMPT_CLOSING_BOUND_S),
    ("external 10.1.2.3", "igd-external:10.1.2.3", None, [(SHARED, "UPnP")],
     PROMPT_CLOSING_BOUND_S),
    ("external, a megabyte of digits", "igd-external:digits", None, [(REFUSED, "UPnP")],
     PROMPT_CLOSING_BOUND_S),
    ("never answers SOAP", "igd-silent", None, [(REFUSED, "none")], CLOSING_BOUND_S),
    ("trickles a byte every 4 s", "igd-trickle", None, [(REFUSED, "none")], CLOSING_BOUND_S),
    ("endless description", "igd-endless-description", None, [(REFUSED, "UPnP")],
     PROMPT_CLOSING_BOUND_S),
    ("endless GetExternalIPAddress answer", "igd-endless-soap", None, [(REFUSED, "UPnP")],
     PROMPT_CLOSING_BOUND_S),
    ("mapping removed (upnpc -d)", "miniupnpd", "remove",
     [(OPENED % (DECLARED_PUBLIC, PORT), "UPnP"), (LOST, "UPnP"),
      (OPENED % (DECLARED_PUBLIC, PORT), "UPnP")], PROMPT_CLOSING_BOUND_S),
    ("renewal refused (NAT-PMP)", "natpmp-refuse-renewal", None,
     [(OPENED % (DECLARED_PUBLIC, PORT), "NAT-PMP"), (LOST, "NAT-PMP")],
     PROMPT_CLOSING_BOUND_S),
    # A mapping of 0 s is no mapping, so UPnP's search follows it, and the player may close
    # while the thread waits in it.
    ("granted for 0 s (NAT-PMP)", "natpmp-lifetime-zero", None, [(REFUSED, "NAT-PMP")],
     CLOSING_BOUND_S),
    ("renewed for 0 s (NAT-PMP)", "natpmp-renewal-zero", None,
     [(OPENED % (DECLARED_PUBLIC, PORT), "NAT-PMP"), (LOST, "NAT-PMP")], CLOSING_BOUND_S),
]


def peak_memory(pid):
    """The process's peak resident memory in bytes (VmHWM), or None once it is gone."""
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) * 1024
    except (FileNotFoundError, ProcessLookupError):
        pass
    return None


class MemoryWatch:
    """Looks at a process's peak memory from now on, on a thread of its own, and kills the
    process (by its own id) as soon as the peak has risen more than MEMORY_RISE_BOUND above what
    it was at the start."""

    def __init__(self, process):
        self.process = process
        self.start = peak_memory(process.pid) or 0
        self.peak = self.start
        self.went_past = False
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._watch, daemon=True)
        self.thread.start()

    def _watch(self):
        while not self.stopping.wait(MEMORY_LOOK_S):
            peak = peak_memory(self.process.pid)
            if peak is None or self.process.poll() is not None:
                return
            self.peak = max(self.peak, peak)
            if self.peak > self.start + MEMORY_RISE_BOUND:
                self.went_past = True
                self.process.kill()
                return

    def stop(self):
        """Stops looking; the problems seen, as the row's words."""
        self.stopping.set()
        self.thread.join(timeout=5)
        if self.went_past:
            return ["its peak memory rose from %d MiB past %d MiB, and it was stopped"
                    % (self.start >> 20, (self.start + MEMORY_RISE_BOUND) >> 20)]
        return []

    def rise(self):
        return "peak +%d MiB" % ((self.peak - self.start) >> 20)


class LineReader:
    """The probe's "key value" lines as they come, read on a thread of their own, so that every
    wait for one is bounded."""

    def __init__(self, stream):
        self.lines = queue.Queue()
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for line in stream:
            self.lines.put(line.rstrip("\n").partition(" ")[::2])
        self.lines.put(None)

    def until(self, key, timeout):
        """The lines up to the one whose key is `key`, as a dict; None when it does not come in
        time or the probe ends first."""
        found = {}
        deadline = time.monotonic() + timeout
        while True:
            try:
                line = self.lines.get(timeout=max(deadline - time.monotonic(), 0))
            except queue.Empty:
                return None
            if line is None:
                return None
            found[line[0]] = line[1]
            if line[0] == key:
                return found


def start_router_of(network, reaper, router):
    if router == "miniupnpd":
        network.start_router(natpmp=False)
        return
    fake = reaper.start(in_namespace(network.router, sys.executable, FAKE_ROUTER, LAN_ROUTER,
                                     router), stdout=subprocess.PIPE, text=True)
    if LineReader(fake.stdout).until("ready", 5) is None:
        raise Failure("the fake router did not start")


def fault_case(probe, work_dir, case, number):
    """The probe's answers to one misbehaving router, in turn, each within its bound, and how
    long it takes to let go."""
    name, router, then, expected, _closing_bound = case
    network = HomeNetwork("bxf%d-%d" % (os.getpid() % 10000, number),
                          tempfile.mkdtemp(dir=work_dir))
    reaper = Reaper()
    try:
        network.build()
        start_router_of(network, reaper, router)
        process = reaper.start(in_namespace(network.lan, probe, PORT, RECHECK_MS),
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        reader = LineReader(process.stdout)
        problems = []
        said = reader.until("asking", 5) or {}
        # The probe prints the line as the router's thread starts, which first asks NAT-PMP and
        # searches for a second before it fetches anything over UPnP.
        memory = MemoryWatch(process)
        if said.get("asking") != ASKING:
            problems.append("asking said %r" % said.get("asking"))
        answers = []
        for index in range(len(expected)):
            answer = reader.until("asked_ms", 15 if index == 0 else LATER_ANSWER_S)
            if answer is None:
                break
            answers.append((answer.get("answer"), answer.get("way"), answer.get("asked_ms")))
            if index == 0 and then == "remove":
                run(*in_namespace(network.lan, "upnpc", "-m", LAN_HOST, "-d", PORT, "TCP"))
        if [answer[:2] for answer in answers] != expected:
            problems.append("the answers were %s, not %s"
                            % ([answer[:2] for answer in answers], expected))
        if answers and int(answers[0][2]) > ASKING_BOUND_MS:
            problems.append("the first answer took %s ms" % answers[0][2])
        ended_early = process.poll() is not None
        if ended_early:
            problems.append("the probe ended early, with status %d" % process.returncode)
        else:
            process.stdin.write("game over\n")
            process.stdin.flush()
        removed = reader.until("removed_ms", 10) or {}
        problems += memory.stop()
        if not ended_early and int(removed.get("removed_ms", 10 ** 6)) > CLOSING_BOUND_S * 1000:
            problems.append("letting go took %s ms" % removed.get("removed_ms"))
        if process.wait(timeout=10) != 0 and not ended_early:
            problems.append("the probe ended with status %d" % process.returncode)
        if router == "miniupnpd" and (network.mappings() or network.leases()):
            problems.append("after the game the router holds %s" % network.mappings())
        line = "%-36s answers at %s ms, removed %s ms, %s" % (
            name, "/".join(answer[2] for answer in answers), removed.get("removed_ms"),
            memory.rise())
        return line, problems
    finally:
        reaper.stop_all()
        network.take_down()


def joined_and_closed(bixo, work_dir, case, number):
    """A LAN player joins a host whose router misbehaves, while the host still asks it, and the
    host's player then closes the game, which must end within its bound."""
    name, router, _then, _expected, closing_bound = case
    network = HomeNetwork("bxj%d-%d" % (os.getpid() % 10000, number),
                          tempfile.mkdtemp(dir=work_dir))
    reaper = Reaper()
    lan = None
    try:
        network.build()
        start_router_of(network, reaper, router)
        lan = Desktop(namespace=network.lan, work_dir=work_dir)
        asked_at = time.monotonic()
        watches = []
        server = start_copy(lan, bixo, True, "", PORT, True,
                            before_ok=lambda copy: watches.append(MemoryWatch(copy)))
        client = start_copy(lan, bixo, False, LAN_HOST, PORT, False)
        windows = [wait_for(lambda: lan.window_of(copy, "^" + CAPTION + "$"), 15)
                   for copy in (server, client)]
        joined = time.monotonic() - asked_at
        if server.poll() is not None:
            raise Failure("; ".join(watches[0].stop()) or
                          "the host ended early, with status %d" % server.returncode)
        if not all(windows):
            raise Failure("the LAN player could not join: the captions never read %r" % CAPTION)
        closed_at = time.monotonic()
        lan.request_close(windows[0])
        try:
            status = server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            raise Failure("the host did not end when its window was closed")
        took = time.monotonic() - closed_at
        problems = watches[0].stop()
        if status != 0:
            problems.append("the host ended with status %d" % status)
        if took > closing_bound:
            problems.append("the host took %.2f s to end" % took)
        return "%-36s a LAN player joined %.1f s after Ok, the host ended in %.2f s, %s" % (
            name, joined, took, watches[0].rise()), problems
    finally:
        if lan:
            lan.close()
        reaper.stop_all()
        network.take_down()


def read_lines(process, until, timeout):
    """The probe's "key value" lines up to the one whose key is `until`, read within the time."""
    found = {}
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        line = process.stdout.readline()
        if not line:
            break
        key, _, value = line.rstrip("\n").partition(" ")
        found[key] = value
        if key == until:
            return found
    raise Failure("the probe stopped early: %r" % found)


def answer_case(probe, work_dir, case, number):
    name, wan_side, started, natpmp, declared, other, words, way, external = case
    network = HomeNetwork("bxr%d-%d" % (os.getpid() % 10000, number),
                          tempfile.mkdtemp(dir=work_dir), wan_side)
    reaper = Reaper()
    try:
        network.build()
        if started:
            network.start_router(natpmp=natpmp, declare_public=declared)
        theirs = (PORT, LAN_HOST, OTHER_INTERNAL_PORT)
        if other:
            run(*in_namespace(network.lan, "upnpc", "-m", LAN_HOST, "-e", "other", "-a",
                              LAN_HOST, OTHER_INTERNAL_PORT, PORT, "TCP", 600))
        before = network.mappings() if started else []
        process = reaper.start(in_namespace(network.lan, probe, PORT), stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, text=True)
        said = read_lines(process, "asked_ms", 15)
        problems = []
        if said.get("asking") != ASKING:
            problems.append("asking said %r" % said.get("asking"))
        if said.get("answer") != words:
            problems.append("the answer said %r" % said.get("answer"))
        if said.get("way") != way:
            problems.append("the answer came by %r, not %r" % (said.get("way"), way))
        held = network.mappings() if started else []
        ours = (external, LAN_HOST, PORT)
        if external is not None and ours not in held:
            problems.append("the router holds %s, not %s" % (held, ours))
        if external is None and held != before:
            problems.append("the router holds %s after a refusal" % held)
        process.stdin.write("game over\n")
        process.stdin.flush()
        removed = read_lines(process, "removed_ms", 10)
        if process.wait(timeout=10) != 0:
            problems.append("the probe ended with status %d" % process.returncode)
        after = network.mappings() if started else []
        left_as_before = [theirs] if other else []
        if after != left_as_before:
            problems.append("after the game the router holds %s, not %s" % (after,
                                                                            left_as_before))
        if started and network.leases() and not other:
            problems.append("the lease file still lists %s" % network.leases())
        line = "%-36s asked %5s ms, removed %3s ms" % (name, said.get("asked_ms"),
                                                        removed.get("removed_ms"))
        return line, problems
    finally:
        reaper.stop_all()
        network.take_down()


def start_copy(desktop, bixo, server, host, port, open_port, log=None,
               logging="bixo.reach=true", before_ok=None):
    """A copy of the game with its setup window filled in as a player would; a server is waited
    for until it says that it listens. With a log path, the copy writes what the categories
    that `logging` turns on log there; before_ok, when given, is called with the copy once its
    setup window shows, before it is filled in."""
    if log:
        with open(log, "w") as stream:
            process = desktop.start([bixo], stdout=subprocess.DEVNULL, stderr=stream,
                                    env=dict(desktop.env, QT_LOGGING_RULES=logging))
    else:
        process = desktop.start([bixo], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    setup = wait_for(lambda: desktop.window_of(process, "^Setup$"), 15)
    if not setup:
        raise Failure("a setup window did not open")
    if before_ok:
        before_ok(process)
    desktop.fill_in_setup(setup, server, host, port, SERVER_NAME if server else CLIENT_NAME,
                          open_port=open_port)
    if server and not wait_for(lambda: desktop.window_of(process, "^Listening for client$"), 15):
        raise Failure("the server did not say it was listening")
    return process


def logged(path, words):
    """Whether the log at path holds the words."""
    with open(path, encoding="utf-8", errors="replace") as log:
        return words in log.read()


def goodbye_box(bixo, work_dir, namespace):
    """The box that the server shows when the client's player leaves a game over loopback."""
    desktop = Desktop(namespace=namespace, work_dir=work_dir)
    try:
        server = start_copy(desktop, bixo, True, "", PORT + 100, False)
        client = start_copy(desktop, bixo, False, "127.0.0.1", PORT + 100, False)
        window = wait_for(lambda: desktop.window_of(client, "^" + CAPTION + "$"), 15)
        if not window:
            raise Failure("the loopback game did not start")
        time.sleep(1)
        desktop.request_close(window)
        box = wait_for(lambda: desktop.window_of(server, "^" + BOX_TITLE + "$"), 15)
        if not box:
            raise Failure("the loopback game's server showed no box")
        picture = desktop.settled_image(box)
        desktop.xdotool("windowfocus", box)
        desktop.xdotool("key", "Return")
        wait_for(lambda: server.poll() is not None and client.poll() is not None, 10)
        return picture
    finally:
        desktop.close()


def whole_game(bixo, work_dir, picture_path):
    network = HomeNetwork("bxr%d-g" % (os.getpid() % 10000), tempfile.mkdtemp(dir=work_dir))
    desktops = []
    try:
        network.build()
        network.start_router()
        reference = goodbye_box(bixo, work_dir, network.lan)
        lan = Desktop(namespace=network.lan, work_dir=work_dir)
        desktops.append(lan)
        wan = Desktop(namespace=network.wan, work_dir=work_dir)
        desktops.append(wan)
        log = os.path.join(work_dir, "server-reach.log")
        server = start_copy(lan, bixo, True, "", PORT, True, log=log)
        ours = (PORT, LAN_HOST, PORT)
        if not wait_for(lambda: ours in network.mappings(), 10, step=0.2):
            raise Failure("the router did not map the server's port: %s" % network.mappings())
        # The field shows the answer once the game has taken it and painted it anew.
        if not wait_for(lambda: logged(log, "router answer: opened"), 10, step=0.1):
            raise Failure("the server logged no router answer")
        waiting = lan.window_of(server, "^Listening for client$")
        picture = lan.settled_image(waiting)
        if picture is None:
            raise Failure("the server's waiting field could not be seen")
        if picture_path:
            os.makedirs(os.path.dirname(os.path.abspath(picture_path)), exist_ok=True)
            picture.crop((0, 0, FIELD_WIDTH, FIELD_HEIGHT)).save(picture_path)
        client = start_copy(wan, bixo, False, network.router_wan, PORT, False)
        windows = [wait_for(lambda: desktop.window_of(copy, "^" + CAPTION + "$"), 20)
                   for desktop, copy in ((lan, server), (wan, client))]
        if not all(windows):
            raise Failure("the captions never read %r across the router" % CAPTION)
        time.sleep(PLAY_SECONDS)
        wan.request_close(windows[1])
        box = wait_for(lambda: lan.window_of(server, "^" + BOX_TITLE + "$"), 15)
        if not box:
            raise Failure("the server showed no box when the client left")
        if lan.settled_image(box) != reference:
            raise Failure("the server's box is not the goodbye box")
        lan.xdotool("windowfocus", box)
        lan.xdotool("key", "Return")
        statuses = exit_statuses((server, client), 10)
        if statuses != [0, 0]:
            raise Failure("the copies ended with %s, not [0, 0]" % statuses)
        left = network.mappings()
        if left or network.leases():
            raise Failure("after the game the router holds %s (leases %s)"
                          % (left, network.leases()))
        return "whole game across the router: played %d s, goodbye, no mapping left" % (
            PLAY_SECONDS)
    finally:
        for desktop in desktops:
            desktop.close()
        network.take_down()


def closed_while_waiting(bixo, work_dir):
    network = HomeNetwork("bxr%d-w" % (os.getpid() % 10000), tempfile.mkdtemp(dir=work_dir))
    lan = None
    try:
        network.build()
        network.start_router()
        lan = Desktop(namespace=network.lan, work_dir=work_dir)
        server = start_copy(lan, bixo, True, "", PORT, True)
        if not wait_for(lambda: (PORT, LAN_HOST, PORT) in network.mappings(), 10, step=0.2):
            raise Failure("the router did not map the server's port: %s" % network.mappings())
        closed_at = time.monotonic()
        lan.request_close(lan.window_of(server, "^Listening for client$"))
        try:
            status = server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            raise Failure("the waiting server did not end when its window was closed")
        took = time.monotonic() - closed_at
        if status != 0 or network.mappings() or network.leases():
            raise Failure("the server ended with %d and the router holds %s (leases %s)"
                          % (status, network.mappings(), network.leases()))
        return "closed while waiting: ended in %.2f s, no mapping left" % took
    finally:
        if lan:
            lan.close()
        network.take_down()


# What the router games need besides root and network namespaces.
TOOLS = ("ip", "nft", "sysctl", "miniupnpd", "upnpc", "Xvfb", "xdotool")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bixo")
    parser.add_argument("probe")
    parser.add_argument("--timeout", type=int, default=400)
    parser.add_argument("--picture", default=None,
                        help="where to keep the waiting field's picture; by default nowhere, or "
                        "in the folder that $%s names" % frame.PICTURES_VARIABLE)
    parser.add_argument("--faults-only", action="store_true",
                        help="only the table of routers that misbehave")
    parser.add_argument("--only", default="",
                        help="only the misbehaving routers whose name holds these words")
    options = parser.parse_args()
    bixo, probe = os.path.abspath(options.bixo), os.path.abspath(options.probe)
    picture = frame.picture_path(options.picture, "waiting-router.png")

    def play(games):
        work_dir = games.work_dir
        tables = [(lambda case, number: answer_case(probe, work_dir, case, number),
                   [] if options.faults_only else CASES),
                  (lambda case, number: fault_case(probe, work_dir, case, number), FAULT_CASES),
                  (lambda case, number: joined_and_closed(bixo, work_dir, case, number),
                   FAULT_CASES)]
        for run_case, cases in tables:
            for number, case in enumerate(cases):
                if cases is FAULT_CASES and options.only not in case[0]:
                    continue
                games.check("%-36s" % case[0], lambda: run_case(case, number),
                            (Failure, NetworkError))
        if not options.faults_only:
            games.check("closed while waiting", lambda: closed_while_waiting(bixo, work_dir),
                        (Failure, NetworkError))
            games.check("whole game across the router",
                        lambda: whole_game(bixo, work_dir, picture), (Failure, NetworkError))

    return frame.run_games("the router games", frame.lacking(tools=TOOLS), options.timeout,
                           "bixo-router-", play)


if __name__ == "__main__":
    sys.exit(main())
