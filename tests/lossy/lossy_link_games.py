#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Whole games of Bixo between two hosts joined by a slow, jittery, lossy link, checked end to end.

The script builds a small network of its own out of network namespaces (gametools/namespaces.py):
a server host and a client host, each joined to a bridge in a middle namespace through a
vde_switch hub and a wirefilter that delays both directions of its link, and an nftables rule on
the middle bridge that drops a share of the packets at random. The two hosts' round trip is about
80 ms, give or take 20 ms, and 2 % of the packets are lost on the way, in each direction; in the
two slow games it is about 200 ms and 5 % are lost. On each
host run its own Xvfb and a real copy of the game, filled in through the setup window with
xdotool as a person would: the server hosts as "Ann", the client joins as "Bob". The pointers
stay still, so points come as the paddles miss.

Each game draws from a seed of its own, printed in its line, which side's player closes the
window and after how many seconds of play (uniformly within --close-after, 10 to 30 s). Four
more games cut the link for a while, with a second nftables rule on the middle bridge that drops
every packet between the hosts, ARP too:
- cuts of 3, 5 and 8 s, a few seconds into play, over the slow link; TCP sends again once the
  link is back, play goes on, and later one side's player closes the window as in the other
  games;
- a 15 s cut, longer than the 10 s of silence after which a copy takes the link for lost.
Four more, over the slow link too, drop with a rule on the middle bridge only what one side
sends, its acknowledgements too, for 5 s and for 8 s, a few seconds into play: the server's in
two of them, the client's in the other two; the other side's messages still arrive.

A game that a player ends passes when:
- every STATE message that the server put on the wire reached the client, in order (both ends'
  TCP streams are rebuilt from packet captures taken inside each host), and each side's stream
  arrived at the other as it was sent;
- the scoreboards agree: the client's last scoreboard (its last looks when its player closes,
  under its box when the server's does) shows the server's points as of the last STATE that
  reached the client: the server's last scoreboard when every STATE reached it, or else the
  server's in the point pause after that STATE (the score labels of both windows, compared
  pixel for pixel);
- in the slow games the server's log (QT_LOGGING_RULES=bixo.game.info=true) tells of no wait
  of the ball: TCP keeps a 200 ms, 5 % loss link going well within the 1.5 s after which the
  server lets the ball wait;
- while one side's packets are dropped the server's scoreboard stays as it was from 2 s into
  the stall on (the server lets the ball wait once nothing it sent has been acknowledged, or
  nothing has come from the client, for 1.5 s) and its log tells of a wait;
- both captions read "Ann VS Bob";
- the other side shows the goodbye box, not the lost-link box: its stream holds the closing
  player's END and the box it shows is, pixel for pixel, the one that a game over plain loopback
  shows on that side when the other side's player leaves (a loopback game whose other side is
  killed gives the lost-link box to tell them apart);
- neither side ends or shows a box before the player closes, the cuts and stalls included:
  each copy keeps only its newest MOVE waiting while its system holds what it has not sent, and
  bounds the system's wait between retransmissions to a second where the kernel allows it, so
  that after a cut or a stall of up to 8 s data arrives again within the 10 s rule;
- the closing copy ends with status 0, and the other one does too once its box is answered with
  Return.

A lost-link box after a stall fails the game; the line then also tells how long after its
last data each side showed it, and whether the client's scoreboard under its box is the
server's as of the last STATE that reached it.

The game with the 15 s cut passes when both sides show the lost-link box, 10 ± 0.5 s after the
last data that each received (taken from its capture), no goodbye box and no END on either side,
the STATEs that reached the client came in order, both captions read "Ann VS Bob" before the
cut, and both copies end with status 0 once their boxes are answered, five seconds after the
link came back (in which TCP often sends again what it held, to copies under their boxes).

It prints the run's seed, the measured round trip, one line per game, and a last line
"N passed, M failed in S s"; it exits with 1 when a game failed or the run could not be made, and
with 77 (skipped) where it cannot run: not root, no network namespaces or a tool missing. It runs
as root and needs ip (iproute2), ping (iputils-ping), nft (nftables), tcpdump, vde_switch
(vde-switch), wirefilter (vde-wirefilter), Xvfb (xvfb), xdotool, sysctl (procps), python3-xlib,
python3-dpkt and python3-pil; it installs nothing. Every namespace, device, process and file it
makes is removed again, also when it fails or is interrupted, and the whole run stops by itself
after --timeout seconds (gametools/frame.py).

Usage: /usr/bin/python3 -B lossy_link_games.py PATH_TO_BIXO [--games 10] [--slow-games 2]
           [--no-cuts] [--parallel 5] [--close-after 10 30] [--seed N] [--timeout 290]
           [--keep DIR]

--games counts the games without a cut, --slow-games the slow ones after them; the four with a
cut and the four with a stall (left out with --no-cuts) come last. Game k of a run with --seed N
draws from seed N + k - 1, so a game's line names the seed that plays it again: with --seed S
--games 1 --slow-games 0 --no-cuts for a game without a cut, with --seed S --games 0
--slow-games 0 for the 3 s cut. --parallel 5 plays the twenty games five at a time, those with
a cut or a stall among the first; --keep DIR keeps what each
failed game left (captures, pictures of the boxes and scoreboards).
"""

import argparse
import functools
import os
import queue
import random
import re
import secrets
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from PIL import ImageChops, ImageDraw
from Xlib.error import XError

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from gametools import frame, waiting  # noqa: E402
from gametools.captures import RST, Capture, CaptureError, Stream, connection_ends  # noqa: E402
from gametools.desktop import Desktop, DesktopError  # noqa: E402
from gametools.namespaces import (LossyNetwork, NetworkError, delete_namespace,  # noqa: E402
                                  make_namespace)
from gametools.processes import Reaper  # noqa: E402

FIELD_WIDTH = 309
FIELD_HEIGHT = 213
# The two score labels sit in x 100 to 208, y 1 to 16 of the field; row 0 is the white frame.
SCORE_AREA = (100, 1, 109, 16)
BALL_SIZE = 13
# A side's last looks that make up its last scoreboard, at most this long before it ended; and
# as long a while after the server's one but last STATE, for its scoreboard before its last
# point (the next point comes no sooner than the point pause and the ball's way across).
LAST_LOOKS_SECONDS = 0.35
# The labels are drawn within this long of a STATE going out or coming in.
REDRAW_SECONDS = 0.05
# How often the scoreboards are looked at during play, and how often a copy is checked for
# having ended or shown a box.
LOOK_STEP = 0.1
CHECK_STEP = 0.5

# Each direction crosses two wirefilters, so a round trip passes four, each of them 17 ms give or
# take 10 ms. A wirefilter keeps the packets in order, so while the game keeps the link busy a
# packet often waits for the one before it and the delays sit above their middle: under play this
# makes a round trip of about 80 ms, give or take 20 ms.
HOP_DELAY = "17+10"
LOSS_PERCENT = 2
ROUND_TRIP_RANGE_MS = (60, 160)  # a measured average outside this is not the wanted link

# The slow games' link: each hop 50 ms give or take 10 ms makes a round trip of about 200 ms,
# and 5 % of the packets are lost each way.
SLOW_HOP_DELAY = "50+10"
SLOW_LOSS_PERCENT = 5
SLOW_ROUND_TRIP_RANGE_MS = (170, 300)

PLAIN, SLOW, LONG_CUT = "plain", "slow", "long cut"
SHORT_CUTS = ("3 s cut", "5 s cut", "8 s cut")
SERVER_STALLS = ("server's 5 s stall", "server's 8 s stall")
CLIENT_STALLS = ("client's 5 s stall", "client's 8 s stall")
STALLS = SERVER_STALLS + CLIENT_STALLS
CUT_SECONDS = dict(zip(SHORT_CUTS + SERVER_STALLS + CLIENT_STALLS, (3, 5, 8, 5, 8, 5, 8)),
                   **{LONG_CUT: 15})
# Whose packets a stall drops.
STALLED_SIDE = dict([(kind, "server") for kind in SERVER_STALLS]
                    + [(kind, "client") for kind in CLIENT_STALLS])
# The games over the slow link: the cuts and stalls that play on through it are played there, at
# 200 ms and 5 % loss, where TCP's retransmissions take longest.
ON_SLOW_LINK = (SLOW,) + SHORT_CUTS + STALLS
CUT_AFTER = (5, 10)  # seconds of play before the link is cut, drawn uniformly
# TCP sends again on its retransmission timer, which each copy bounds to a second where the
# system allows; play goes on for a while after that before the player closes.
PLAY_AFTER_SHORT_CUT = 6
# The server lets the ball wait once the client has acknowledged nothing for 1.5 s and the
# game's next look at the acknowledgements, a tenth of a second later at most, has seen it; a
# point decided before then may still go out while the server's packets are dropped.
STALL_NOTICE_SECONDS = 2.0
# What the server's copy says in its log when its ball starts waiting for the link, and at the
# end of the game about the longest silence and wait for acknowledgements it saw.
LOG_RULES = "bixo.game.info=true"
WAIT_PATTERN = re.compile(r"bixo\.game: the ball waits: (\d+) ms since the client was last heard, "
                          r"(\d+) ms since it last acknowledged")
LONGEST_PATTERN = re.compile(r"bixo\.game: longest silence (\d+) ms, longest wait for "
                             r"acknowledgements (\d+) ms")
# The silence after which a copy takes the link for lost, and how near it the box must come.
SILENCE_SECONDS = 10
SILENCE_TOLERANCE = 0.5
# How often the boxes are looked for while the link is cut: a box is seen at most this long,
# and an xdotool call's few milliseconds, after it came.
BOX_LOOK_STEP = 0.05
# Taking a box's picture once it has settled takes two looks a quarter of a second apart or so.
BOX_SETTLE_SECONDS = 0.5
# How long the link is back before the boxes of the 15 s cut are answered, so that what TCP
# sends again once it is back mostly reaches the copies first. When it tries again is up to its
# retransmission timer, backed off by then to 5 to 15 s: often within these seconds, not always;
# the game's line tells what came.
LINK_BACK_SECONDS = 5

SERVER_NAME = "Ann"
CLIENT_NAME = "Bob"
SIDES = ("server", "client")
PLAYER_NAMES = {"server": SERVER_NAME, "client": CLIENT_NAME}
CAPTION = SERVER_NAME + " VS " + CLIENT_NAME
BOX_TITLE = "Bixo for network"
BOX_KINDS = ("goodbye", "lost link")
PORT = 4321

STATE_PATTERN = re.compile(rb"STATE_#_(YOULOST|YOUWON)")
MOVE_PATTERN = re.compile(rb"MOVE_#_[^_]*_#_-?\d+_#_(-?\d+)_#_(-?\d+)_#_(?:True|False)")

TOOLS = ["ip", "ping", "nft", "tcpdump", "vde_switch", "wirefilter", "Xvfb", "xdotool", "sysctl"]
# How long the games' threads are given to end once the run is stopped.
WORKERS_END_S = 10


def other_side(side):
    return SIDES[1 - SIDES.index(side)]


def end_of(side):
    """The goodbye that the side's copy sends."""
    return b"END_#_" + PLAYER_NAMES[side].encode()


class Stopped(Exception):
    """The run was interrupted or ran out of time, seen by a game's own wait; everything it made
    is being taken down."""


class GameFailure(Exception):
    """A game could not go on; the text says what was seen."""


class LostLinkAfterStall(Exception):
    """A side showed the lost-link box after one side's packets were dropped for a while: where
    TCP backs its retransmissions off during the stall, the first one that gets through after it
    may come more than 10 s after the last data either side received. The game fails; the boxes
    are looked at and answered, for what the line tells of them."""

    def __init__(self, side):
        Exception.__init__(self, side)
        self.side = side


# What the tools below raise when a game's network, desktop or capture fails: the game fails.
SETUP_FAILURES = (GameFailure, NetworkError, DesktopError, CaptureError)


# The steps that take down everything the run made, so that it can all be taken down whatever
# happens. Each step is kept under the game that made it, so that a game can take its own down
# when it ends; the steps are safe to take twice, so that the run's last clean-up can take them
# all again for what a game made while the first one ran.
class Leftovers:
    def __init__(self):
        self.lock = threading.Lock()
        self.scope = threading.local()  # the game that the current thread plays
        self.steps = []  # (scope, step) in the order made
        self.stopping = threading.Event()

    def add(self, step):
        with self.lock:
            self.steps.append((getattr(self.scope, "name", None), step))
        if self.stopping.is_set():
            raise Stopped()
        return step

    def reaper(self):
        """A reaper for the processes of the current thread's game."""
        reaper = Reaper()
        self.add(reaper.stop_all)
        return reaper

    def clean_up(self, scope=None):
        """Takes down what the game scope made, newest first, or everything when scope is None."""
        with self.lock:
            mine = [step for owner, step in self.steps if scope is None or owner == scope]
            if scope is not None:
                self.steps = [(owner, step) for owner, step in self.steps if owner != scope]
        for step in reversed(mine):
            step()


LEFTOVERS = Leftovers()


def check_stop():
    if LEFTOVERS.stopping.is_set():
        raise Stopped()


def pause(seconds):
    if LEFTOVERS.stopping.wait(seconds):
        raise Stopped()


# Every wait of a game polls a tenth of a second apart and ends as soon as the run is stopped.
wait_for = functools.partial(waiting.wait_for, step=0.1, pause=pause)


def temporary_dir(prefix):
    path = tempfile.mkdtemp(prefix=prefix)
    LEFTOVERS.add(functools.partial(shutil.rmtree, path, ignore_errors=True))
    return path


def darkest(pictures):
    """Pixel by pixel the darkest of the pictures: the ball only ever adds white over the labels,
    so where it crossed in one picture another shows what lies beneath."""
    return functools.reduce(ImageChops.darker, pictures)


def same_outside(first, second, masks):
    """Whether two equal-sized pictures agree everywhere outside the masked rectangles, each
    (left, top, right, bottom) with right and bottom just outside it."""
    difference = ImageChops.difference(first, second)
    draw = ImageDraw.Draw(difference)
    for left, top, right, bottom in masks:
        draw.rectangle((left, top, right - 1, bottom - 1), fill=(0, 0, 0))
    return difference.getbbox() is None


def states_in(stream):
    return [match.group(1).decode() for match in STATE_PATTERN.finditer(stream.data)]


def state_times(stream):
    """When each STATE of the stream was whole, in order."""
    return [stream.time_of(match.end() - 1) for match in STATE_PATTERN.finditer(stream.data)]


def last_arrival_before(stream, moment):
    """When the stream last grew before the moment: the last time that its receiver had
    something new to read."""
    return max((when for when, _ in stream.growth if when < moment), default=None)


def ball_places(stream):
    """Where the last MOVE messages before END put the ball: (left, top)."""
    end = stream.data.find(b"END_#_")
    before = stream.data if end < 0 else stream.data[:end]
    return [(int(match.group(2)), int(match.group(1)))
            for match in MOVE_PATTERN.finditer(before)][-3:]


def ball_masks(places):
    """The ball's squares, one pixel wider all round, in the score area's coordinates."""
    left0, top0 = SCORE_AREA[0], SCORE_AREA[1]
    return [(left - 1 - left0, top - 1 - top0, left + BALL_SIZE + 1 - left0,
             top + BALL_SIZE + 1 - top0) for left, top in places]


def open_desktop(namespace, reaper, work_dir):
    desktop = Desktop(namespace=namespace, reaper=reaper, work_dir=work_dir)
    check_stop()
    return desktop


class GamePlan:
    """What happens in one game, drawn from its seed so that it can be played again: whether and
    when the link is cut, and which side's player closes the window after how long."""

    def __init__(self, number, seed, kind, close_after):
        chooser = random.Random(seed)
        self.number = number
        self.seed = seed
        self.kind = kind
        self.cut_at = chooser.uniform(*CUT_AFTER) if kind in CUT_SECONDS else None
        self.cut_seconds = CUT_SECONDS.get(kind)
        self.closer = None
        self.close_at = None
        if kind != LONG_CUT:
            self.closer = chooser.choice(SIDES)
            low, high = close_after
            if kind in SHORT_CUTS or kind in STALLS:
                low = max(low, self.cut_at + self.cut_seconds + PLAY_AFTER_SHORT_CUT)
            self.close_at = chooser.uniform(low, max(low, high))

    def describe(self):
        parts = ["seed %d" % self.seed]
        if self.kind in ON_SLOW_LINK:
            parts.append("200 ms round trip, %d %% loss" % SLOW_LOSS_PERCENT)
        if self.kind in STALLS:
            parts.append("%s's packets dropped for %d s after %.1f s"
                         % (STALLED_SIDE[self.kind], self.cut_seconds, self.cut_at))
        elif self.cut_at is not None:
            parts.append("link cut for %d s after %.1f s" % (self.cut_seconds, self.cut_at))
        if self.closer:
            parts.append("the %s closes after %.1f s" % (self.closer, self.close_at))
        return ", ".join(parts)


class Copy:
    """A copy of the game as its player sees it: the side it plays, its desktop, its process and,
    once the captions name both players, its game window."""

    def __init__(self, side, desktop, process):
        self.side = side
        self.desktop = desktop
        self.process = process
        self.window = None

    def find_game_window(self, timeout):
        pattern = "^" + re.escape(CAPTION) + "$"
        self.window = wait_for(functools.partial(self.desktop.window_of, self.process, pattern),
                               timeout)
        return self.window

    def box(self):
        return self.desktop.window_of(self.process, "^" + BOX_TITLE + "$")

    def all_boxes(self):
        return self.desktop.xdotool("search", "--all", "--onlyvisible", "--pid", self.process.pid,
                                    "--name", "^" + BOX_TITLE + "$")

    def scoreboard(self):
        return self.desktop.image(self.window, *SCORE_AREA)

    def answer(self, box):
        """Answers the box with Return, as its player would."""
        self.desktop.xdotool("windowfocus", box)
        self.desktop.xdotool("key", "Return")

    def status_after(self, timeout):
        """The status that the copy ends with within the time, or None."""
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None


def close_until_gone(copy, attempts, step):
    """The player closes the window, and asks again should a close go unheeded."""
    for _ in range(attempts):
        if copy.process.poll() is not None:
            return
        copy.desktop.request_close(copy.window)
        wait_for(lambda: copy.process.poll() is not None, step)


# The boxes that each side shows when the other side's player leaves and when the other side's
# copy is killed, so that the link breaks, as they look over plain loopback in a namespace of
# its own: boxes[(kind, side)].
def reference_boxes(bixo, run_id, work_dir):
    namespace = "bxl%s-ref" % run_id
    LEFTOVERS.add(functools.partial(delete_namespace, namespace))
    make_namespace(namespace)
    cases = [(kind, leaver) for leaver in SIDES for kind in BOX_KINDS]
    results = {}

    def one(kind, leaver, port):
        desktop = None
        staying = other_side(leaver)
        try:
            desktop = open_desktop(namespace, LEFTOVERS.reaper(), work_dir)
            copies = {"server": Copy("server", desktop,
                                     start_copy(desktop, bixo, "server", "", port))}
            copies["client"] = Copy("client", desktop,
                                    start_copy(desktop, bixo, "client", "127.0.0.1", port))
            if not all(copy.find_game_window(15) for copy in copies.values()):
                raise GameFailure("the loopback game did not start")
            desktop.xdotool("windowmove", copies["server"].window, 500, 400)
            pause(2)
            if kind == "goodbye":
                close_until_gone(copies[leaver], 40, 0.5)
            else:
                desktop.reaper.stop(copies[leaver].process)
            box = wait_for(copies[staying].box, 15)
            if not box:
                raise GameFailure("no box on the %s after the loopback game's %s"
                                  % (staying, kind))
            results[(kind, staying)] = desktop.settled_image(box, pause=pause)
            copies[staying].answer(box)
            copies[staying].status_after(10)
        except Exception as problem:  # told to the caller below
            results[(kind, staying, "problem")] = problem
        finally:
            if desktop:
                desktop.close()

    threads = [threading.Thread(target=one, args=(kind, leaver, PORT + index), daemon=True)
               for index, (kind, leaver) in enumerate(cases)]
    for thread in threads:
        thread.start()
    for thread in threads:
        while thread.is_alive():
            thread.join(0.2)
            check_stop()
    boxes = {}
    for kind, leaver in cases:
        key = (kind, other_side(leaver))
        if key + ("problem",) in results:
            raise GameFailure("the %s's loopback %s box: %s"
                              % (key[1], kind, results[key + ("problem",)]))
        if not results.get(key):
            raise GameFailure("the %s's loopback %s box could not be taken" % (key[1], kind))
        boxes[key] = results[key]
    for side in SIDES:
        if boxes[("goodbye", side)] == boxes[("lost link", side)]:
            raise GameFailure("the %s's goodbye box and lost-link box look the same" % side)
    return boxes


def kind_of_box(picture, side, boxes):
    """Which of the side's reference boxes the picture is, or None."""
    return next((kind for kind in BOX_KINDS if picture == boxes[(kind, side)]), None)


def box_label(kind):
    return kind.replace(" ", "-") + " box" if kind else "unknown box"


def box_name(kind):
    return ("the " + box_label(kind) if kind
            else "a box that is neither the goodbye nor the lost-link box")


class GameResult:
    def __init__(self, plan):
        self.plan = plan
        self.number = plan.number
        self.problems = []
        self.notes = []
        self.ending = "not started"
        self.points = None
        self.sent = None
        self.received = None
        self.dropped = None
        self.cut_dropped = None
        self.round_trip = None
        self.play_started = None  # on the monotonic clock
        self.looks = {side: [] for side in SIDES}  # (time, picture of the side's score labels)
        self.closer_gone_at = None
        self.stayer_scoreboard = None  # the other side's score labels as its box showed
        self.cut_started = None
        self.cut_ended = None
        self.box_seen = {}  # side: when its box was first seen while the link was cut
        self.lost_link_first = None  # the side that showed the lost-link box after a stall
        self.boards_under_boxes = {}  # side: its score labels as its box showed
        self.waits = None  # the server's logged waits: (silence ms, unacknowledged ms)
        self.longest = None  # the server's longest silence and wait for acknowledgements, ms

    @property
    def passed(self):
        return not self.problems

    def line(self):
        points = ("%s %d - %s %d" % (SERVER_NAME, self.points[0], CLIENT_NAME, self.points[1])
                  if self.points else "points unknown")
        line = "game %2d %s (%s): %s, %s, STATEs sent %s / received %s, %s packets dropped" % (
            self.number, "passed" if self.passed else "FAILED", self.plan.describe(),
            self.ending, points, "?" if self.sent is None else self.sent,
            "?" if self.received is None else self.received,
            "?" if self.dropped is None else self.dropped)
        if self.cut_dropped is not None:
            line += ", %d more by the %s" % (self.cut_dropped,
                                             "stall" if self.plan.kind in STALLS else "cut")
        if self.waits is not None:
            line += ", the ball waited %d times" % len(self.waits)
        if self.longest is not None:
            line += " (longest silence %d ms, longest unacknowledged %d ms)" % self.longest
        if self.notes:
            line += " (%s)" % "; ".join(self.notes)
        for problem in self.problems:
            line += "\n    - " + problem
        return line


def play_game(bixo, run_id, plan, boxes, measure_round_trip, keep_dir):
    number = plan.number
    LEFTOVERS.scope.name = number
    result = GameResult(plan)
    work_dir = temporary_dir("bixo-lossy-%d-" % number)
    desktops = {}
    try:
        slow = plan.kind in ON_SLOW_LINK
        network = LossyNetwork("bxl" + run_id, number, work_dir,
                               SLOW_HOP_DELAY if slow else HOP_DELAY,
                               SLOW_LOSS_PERCENT if slow else LOSS_PERCENT, pause)
        LEFTOVERS.add(network.take_down)
        network.build()
        network.wait_until_linked()
        reaper = LEFTOVERS.reaper()
        desktops["server"] = open_desktop(network.server, reaper, work_dir)
        desktops["client"] = open_desktop(network.client, reaper, work_dir)
        server_capture = Capture(reaper, network.server, PORT,
                                 os.path.join(work_dir, "server.pcap"))
        client_capture = Capture(reaper, network.client, PORT,
                                 os.path.join(work_dir, "client.pcap"))
        server_capture.wait_until_listening()
        client_capture.wait_until_listening()
        copies = {}
        try:
            run_game(bixo, network, desktops, plan, boxes, measure_round_trip or plan.kind == SLOW,
                     result, copies)
        except SETUP_FAILURES as failure:
            result.problems.append(str(failure))
        if "server" in copies:
            check_waits(copies["server"].process, plan, result)
        check_streams({"server": server_capture.finish(), "client": client_capture.finish()},
                      plan, work_dir, result)
        result.dropped = network.dropped_packets()
        if result.dropped == 0:
            result.problems.append("the link dropped no packet, so it was not lossy")
    except SETUP_FAILURES as failure:
        result.problems.append(str(failure))
    finally:
        for desktop in desktops.values():
            desktop.close()
        if keep_dir and not result.passed:
            target = os.path.join(keep_dir, "game-%d" % number)
            shutil.copytree(work_dir, target, dirs_exist_ok=True,
                            ignore=shutil.ignore_patterns("vde-?", "xdg-*"))
        LEFTOVERS.clean_up(number)
    return result


def start_bixo(desktop, bixo):
    process = desktop.start([bixo], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            env=dict(desktop.env, QT_LOGGING_RULES=LOG_RULES))
    # Read what it prints as it goes, so that a full pipe never holds it up.
    process.output = []
    process.reader = threading.Thread(target=lambda: process.output.extend(process.stdout),
                                      daemon=True)
    process.reader.start()
    return process


def check_waits(process, plan, result):
    """What the server's log says of the ball's waits: none on a slow link that TCP keeps
    going; once at least while its packets are dropped for seconds."""
    if process.poll() is None:
        return
    process.reader.join(5)
    text = b"".join(process.output).decode(errors="replace")
    result.waits = [tuple(map(int, found)) for found in WAIT_PATTERN.findall(text)]
    longest = LONGEST_PATTERN.search(text)
    result.longest = tuple(map(int, longest.groups())) if longest else None
    if plan.kind == SLOW and result.waits:
        result.problems.append("the ball waited %d times on a link that TCP kept going: %s"
                               % (len(result.waits), ", ".join(
                                   "after %d ms silent / %d ms unacknowledged" % wait
                                   for wait in result.waits)))
    if plan.kind in STALLS and not result.waits:
        result.problems.append("the server's log tells of no wait while its packets were "
                               "dropped")


def said_by(process):
    """What a copy of the game printed and how it ended, for a failure's text."""
    status = process.poll()
    text = b"".join(process.output).decode(errors="replace").strip()
    return "%s%s" % ("" if status is None else " (it ended with status %d)" % status,
                     "; it said: " + text.replace("\n", " / ") if text else "")


def start_copy(desktop, bixo, role, host, port):
    """Starts a copy of the game and fills in its setup window for the role, "server" or
    "client"; a server is waited for until it says that it listens."""
    process = start_bixo(desktop, bixo)
    check_stop()
    setup = wait_for(lambda: desktop.window_of(process, "^Setup$"), 15)
    if not setup:
        raise GameFailure("the %s's setup window did not open%s" % (role, said_by(process)))
    is_server = role == "server"
    desktop.fill_in_setup(setup, is_server, host, port, SERVER_NAME if is_server else CLIENT_NAME)
    if is_server and not wait_for(lambda: desktop.window_of(process, "^Listening for client$"),
                                  15):
        raise GameFailure("the server did not say it was listening" + said_by(process))
    return process


def start_copies(bixo, network, desktops):
    """Both copies, once the captions name both players, which they do once each side has the
    other's SETUP."""
    copies = {"server": Copy("server", desktops["server"],
                             start_copy(desktops["server"], bixo, "server", "", PORT))}
    copies["client"] = Copy("client", desktops["client"],
                            start_copy(desktops["client"], bixo, "client",
                                       network.server_address, PORT))
    for copy in copies.values():
        copy.find_game_window(20)
    for copy in copies.values():
        if not copy.window:
            shown = copy.desktop.xdotool("search", "--all", "--onlyvisible", "--pid",
                                         copy.process.pid)
            titles = [copy.desktop.title_of(found) for found in shown]
            raise GameFailure("the %s's caption never read %r (windows: %s)"
                              % (copy.side, CAPTION, titles))
    return copies


def start_round_trip(network, result):
    """Pings between the hosts while the game plays, in a thread of its own."""
    def measure():
        try:
            result.round_trip = network.round_trip(50, 0.2)
        except NetworkError as problem:
            result.problems.append("the round trip could not be measured: %s" % problem)
    pinger = threading.Thread(target=measure, daemon=True)
    pinger.start()
    return pinger


def run_game(bixo, network, desktops, plan, boxes, measure_round_trip, result, copies):
    result.ending = "did not start"
    copies.update(start_copies(bixo, network, desktops))
    result.ending = "playing"
    result.play_started = time.monotonic()
    match = Match(network, copies, boxes, result)
    pinger = start_round_trip(network, result) if measure_round_trip else None
    if plan.cut_at is not None:
        match.play_until(plan.cut_at, "during play")
    if plan.kind == LONG_CUT:
        match.check_captions("before the cut")
        match.lose_the_link(plan.cut_seconds)
        return
    try:
        if plan.kind in SHORT_CUTS:
            match.play_through_cut(plan.cut_seconds)
        if plan.kind in STALLS:
            match.play_through_stall(plan.cut_seconds, STALLED_SIDE[plan.kind])
        match.play_until(plan.close_at, "during play" if plan.kind in (PLAIN, SLOW)
                         else "after the link came back")
    except LostLinkAfterStall as lost:
        match.answer_lost_links(lost.side)
        return
    if pinger:
        pinger.join(30)
    match.check_captions("at the end of play")
    match.close(copies[plan.closer])
    match.answer_goodbye(copies[other_side(plan.closer)])


class Match:
    """What the players do in one game and what their windows show meanwhile."""

    def __init__(self, network, copies, boxes, result):
        self.network = network
        self.copies = copies
        self.boxes = boxes
        self.result = result

    def play_until(self, play_seconds, when):
        """Plays on, nobody touching the mouse, until that much play; neither copy may end or
        show a box meanwhile, but for the client's lost-link box after a long stall. Both
        scoreboards are looked at all the while, with the same clock as the captures', so that
        what each showed at a moment can be told afterwards."""
        until = self.result.play_started + play_seconds
        next_check = time.monotonic()
        while time.monotonic() < until:
            self.look_at_scoreboards()
            if time.monotonic() >= next_check:
                self.check_still_playing(when)
                next_check = time.monotonic() + CHECK_STEP
            pause(LOOK_STEP)

    def play_through_stall(self, seconds, side):
        """Drops what one side sends for a while; the other side's messages still reach it, and
        play goes on once the stalled side's packets come through again."""
        self.network.stall(side)
        self.result.cut_started = time.time()
        try:
            self.play_until(time.monotonic() - self.result.play_started + seconds,
                            "while the server's packets were dropped")
        finally:
            self.result.cut_dropped = self.network.end_stall()
            self.result.cut_ended = time.time()

    def answer_lost_links(self, first):
        """The first side showed the lost-link box after a stall; the other shows its own once
        that one has gone or been silent for 10 s. Each box is looked at, the scoreboard under
        it kept, and answered."""
        self.result.lost_link_first = first
        kinds = {}
        for side in (first, other_side(first)):
            copy = self.copies[side]
            box = wait_for(copy.box, SILENCE_SECONDS + 5)
            self.result.box_seen.setdefault(side, time.time())
            if not box:
                self.result.problems.append("the %s showed no box after the %s's lost-link box%s"
                                            % (side, first, said_by(copy.process)))
                continue
            kinds[side] = self.look_at_box(copy, box)
            if kinds[side] != "lost link":
                self.result.problems.append("the %s showed %s instead of the lost-link box"
                                            % (side, box_name(kinds[side])))
            self.result.boards_under_boxes[side] = self.keep_scoreboard(copy)
            self.answer_box(copy, box)
        self.result.ending = ", ".join(
            "%s on the %s" % (box_label(kinds[side]) if side in kinds else "no box", side)
            for side in SIDES)

    def look_at_scoreboards(self):
        for copy in self.copies.values():
            picture = copy.scoreboard()
            if picture is not None:
                self.result.looks[copy.side].append((time.time(), picture))

    def check_still_playing(self, when):
        played = time.monotonic() - self.result.play_started
        # Both sides are looked at first, so that boxes that came at about the same time are
        # seen at about the same time.
        shown = {copy.side: (copy.box(), time.time()) for copy in self.copies.values()}
        for copy in self.copies.values():
            if copy.process.poll() is not None:
                self.fail("the %s ended %s, %.1f s into play, with status %d"
                          % (copy.side, when, played, copy.process.returncode))
            box = shown[copy.side][0]
            if box:
                kind = kind_of_box(copy.desktop.settled_image(box, pause=pause), copy.side,
                                   self.boxes)
                if kind == "lost link" and self.result.plan.kind in STALLS:
                    for side, (other_box, seen_at) in shown.items():
                        if other_box:
                            self.result.box_seen[side] = seen_at
                    self.result.problems.append(
                        "the %s showed the lost-link box %.1f s into play, %.2f s after a stall "
                        "of %d s began" % (copy.side, played,
                                           time.time() - self.result.cut_started,
                                           self.result.plan.cut_seconds))
                    raise LostLinkAfterStall(copy.side)
                self.fail("the %s showed %s %s, %.1f s into play"
                          % (copy.side, box_name(kind), when, played))

    def fail(self, ending):
        self.result.ending = ending
        raise GameFailure(ending)

    def check_captions(self, when):
        for copy in self.copies.values():
            title = copy.desktop.title_of(copy.window)
            if title != CAPTION:
                self.result.problems.append("the %s's caption read %r %s"
                                            % (copy.side, title, when))

    def play_through_cut(self, seconds):
        """Cuts the link for a while shorter than the silence that ends a game: play goes on,
        held up by TCP, and nothing shows."""
        self.network.cut()
        self.result.cut_started = time.time()
        try:
            self.play_until(time.monotonic() - self.result.play_started + seconds,
                            "while the link was cut")
        finally:
            self.result.cut_dropped = self.network.mend()

    def close(self, closer):
        """The player closes the window, and asks again every half second should a close go
        unheeded, as a person would. Its scoreboard is looked at all the while, so that its last
        score can be told from the ones before."""
        self.result.ending = "closing"
        looks = self.result.looks[closer.side]
        gone_at = None
        next_request = time.monotonic()
        deadline = time.monotonic() + 25
        while time.monotonic() < deadline:
            picture = closer.scoreboard()
            now = time.monotonic()
            if picture is None or closer.process.poll() is not None:
                gone_at = time.time()
                break
            looks.append((time.time(), picture))
            stayer = self.copies[other_side(closer.side)]
            stayer_picture = stayer.scoreboard()
            if stayer_picture is not None:
                self.result.looks[stayer.side].append((time.time(), stayer_picture))
            if now >= next_request:
                try:
                    closer.desktop.request_close(closer.window)
                except XError:
                    pass
                next_request = now + 0.5
            pause(0.05)
        if gone_at is None:
            self.fail("the %s did not end after its window was closed" % closer.side)
        status = closer.status_after(10)
        if status is None:
            self.fail("the %s's window went but the %s did not end" % (closer.side, closer.side))
        if status != 0:
            self.result.problems.append("the %s ended with status %d" % (closer.side, status))
        self.result.closer_gone_at = gone_at

    def answer_goodbye(self, stayer):
        """The side whose player stayed says why the game ended, in a box that waits for its
        player; it must be the goodbye."""
        box = wait_for(stayer.box, 15)
        if not box:
            status = stayer.process.poll()
            self.fail("the %s ended with status %d and no box" % (stayer.side, status)
                      if status is not None else "the %s showed no box" % stayer.side)
        kind = self.look_at_box(stayer, box)
        self.result.ending = "%s on the %s" % (box_label(kind), stayer.side)
        if kind != "goodbye":
            self.result.problems.append("the %s showed %s instead of the goodbye box"
                                        % (stayer.side, box_name(kind)))
        self.result.stayer_scoreboard = self.keep_scoreboard(stayer)
        self.result.boards_under_boxes[stayer.side] = self.result.stayer_scoreboard
        self.answer_box(stayer, box)

    def look_at_box(self, copy, box):
        """Which box it is; its picture is kept beside the captures."""
        picture = copy.desktop.settled_image(box, pause=pause)
        if picture:
            picture.save(os.path.join(self.network.work_dir, "%s-box.png" % copy.side))
        return kind_of_box(picture, copy.side, self.boxes)

    def keep_scoreboard(self, copy):
        """The copy's score labels as they stand, kept beside the captures with its window."""
        picture = copy.scoreboard()
        if picture is None:
            self.result.problems.append("the %s's scoreboard could not be seen" % copy.side)
            return None
        picture.save(os.path.join(self.network.work_dir, "%s-scores.png" % copy.side))
        whole = copy.desktop.image(copy.window, 0, 0, FIELD_WIDTH, FIELD_HEIGHT)
        if whole:
            whole.save(os.path.join(self.network.work_dir, "%s-window.png" % copy.side))
        return picture

    def answer_box(self, copy, box):
        if copy.process.poll() is not None:
            self.result.problems.append("the %s ended before its box was answered" % copy.side)
            return
        copy.answer(box)
        status = copy.status_after(10)
        if status is None:
            self.result.problems.append("the %s did not end after its box was answered"
                                        % copy.side)
        elif status != 0:
            self.result.problems.append("the %s ended with status %d" % (copy.side, status))

    def lose_the_link(self, seconds):
        """Cuts the link for longer than the silence after which each side takes it for lost:
        each must show the lost-link box while it is cut, and still that one box once the link is
        back and TCP has sent again what it held."""
        self.result.ending = "link cut"
        self.network.cut()
        self.result.cut_started = time.time()
        try:
            self.watch_for_boxes(time.monotonic() + seconds)
        finally:
            self.result.cut_dropped = self.network.mend()
            self.result.cut_ended = time.time()
        pause(LINK_BACK_SECONDS)
        kinds = {}
        for copy in self.copies.values():
            if copy.all_boxes():
                kinds[copy.side] = self.answer_lost_link(copy)
            else:
                self.result.problems.append(
                    "the %s showed no box by %.0f s after the link came back%s"
                    % (copy.side, LINK_BACK_SECONDS, said_by(copy.process)))
        if list(kinds.values()) == ["lost link"] * len(SIDES):
            self.result.ending = "lost-link box on both sides"
        else:
            self.result.ending = ", ".join(
                "%s on the %s" % (box_label(kinds[side]) if side in kinds else "no box", side)
                for side in SIDES)

    def watch_for_boxes(self, until):
        """Notes when each side's box is first seen; a copy that ends meanwhile fails the game."""
        seen = self.result.box_seen
        while time.monotonic() < until:
            for copy in self.copies.values():
                if copy.side in seen:
                    continue
                if copy.box():
                    seen[copy.side] = time.time()
                elif copy.process.poll() is not None:
                    self.fail("the %s ended with status %d while the link was cut, with no box"
                              % (copy.side, copy.process.returncode))
            pause(BOX_LOOK_STEP)

    def answer_lost_link(self, copy):
        """Looks at the one box that the copy shows, answers it and gives its kind."""
        shown = [int(box) for box in copy.all_boxes()]
        if len(shown) > 1:
            self.result.problems.append("the %s showed %d boxes" % (copy.side, len(shown)))
        kind = self.look_at_box(copy, shown[0])
        if kind != "lost link":
            self.result.problems.append("the %s showed %s instead of the lost-link box"
                                        % (copy.side, box_name(kind)))
        self.answer_box(copy, shown[0])
        return kind


def check_streams(segments, plan, work_dir, result):
    """Checks what went over the wire against what the windows showed; segments holds each
    side's capture."""
    ends = connection_ends(segments["server"], PORT)
    if not ends:
        result.problems.append("the server's capture holds no connection")
        return
    addresses = dict(zip(SIDES, ends))
    # Each side's stream as it left that side, and as it reached the other.
    sent = {side: Stream(segments[side], addresses[side], addresses[other_side(side)])
            for side in SIDES}
    received = {side: Stream(segments[side], addresses[other_side(side)], addresses[side])
                for side in SIDES}
    check_states(sent["server"], received["client"], plan, result)
    if plan.kind in STALLS:
        check_no_point_in_stall(result)
    for side in SIDES:
        if not sent[side].data.startswith(b"SETUP_#_" + PLAYER_NAMES[side].encode()):
            result.problems.append("the %s's stream does not open with its SETUP" % side)
        arrived = received[other_side(side)].data
        if arrived != sent[side].data[:len(arrived)]:
            result.problems.append("the stream that reached the %s is not the %s's"
                                   % (other_side(side), side))
    if result.lost_link_first:
        check_scoreboards_under_boxes(sent, received, result)
        check_lost_link_silence(received, result)
    elif plan.closer:
        check_goodbye(sent, received, segments, addresses, plan.closer, result)
        check_scoreboards(sent, received, plan.closer, work_dir, result)
    else:
        for side in SIDES:
            if end_of(side) in sent[side].data:
                result.problems.append("the %s sent END although its player never closed"
                                       % side)
        check_silences(received, result)
        note_arrivals_after_cut(received, result)


def check_states(sent, received, plan, result):
    """Every STATE that the server sent reaches the client, in order; when the link is lost,
    those sent after it broke need not. When the client leaves, its last one need not either:
    the server closes the link as the client's goodbye arrives, and a STATE lost on the way just
    before then is never sent again (two STATEs are at least a point's pause apart, far longer
    than the link takes to send one again)."""
    sent_states, received_states = states_in(sent), states_in(received)
    result.sent, result.received = len(sent_states), len(received_states)
    result.points = (sent_states.count("YOULOST"), sent_states.count("YOUWON"))
    due = 0
    if plan.closer and not result.lost_link_first:
        due = len(sent_states) - (1 if plan.closer == "client" else 0)
    in_order = received_states == sent_states[:len(received_states)]
    if not in_order or len(received_states) < due:
        first = next((i for i, (a, b) in enumerate(zip(sent_states, received_states)) if a != b),
                     min(len(sent_states), len(received_states)))
        result.problems.append("the client got %d of the server's %d STATEs, the first amiss "
                               "is number %d" % (len(received_states), len(sent_states), first + 1))


def check_goodbye(sent, received, segments, addresses, closer, result):
    """The closing side's END reaches the other side; how long before a reset it was there is
    noted, should the closing side reset the connection."""
    stayer = other_side(closer)
    goodbye = end_of(closer)
    if goodbye not in sent[closer].data:
        result.problems.append("the %s sent no END" % closer)
    if goodbye not in received[stayer].data:
        result.problems.append(
            "the %s's stream holds no %s (%d of the %s's %d bytes arrived in order%s)"
            % (stayer, goodbye.decode(), len(received[stayer].data), closer,
               len(sent[closer].data),
               "; the %s reset the connection" % closer if sent[closer].flags & RST else ""))
    if sent[closer].flags & RST:
        reset_at = next((when for when, src, _, _, flags, _ in segments[stayer]
                         if src == addresses[closer] and flags & RST), None)
        end = received[stayer].data.find(goodbye)
        end_at = received[stayer].time_of(end + len(goodbye) - 1) if end >= 0 else None
        if reset_at is not None and end_at is not None:
            result.notes.append("the %s reset the connection %.1f ms after its END reached the %s"
                                % (closer, (reset_at - end_at) * 1000, stayer))
        else:
            result.notes.append("the %s reset the connection" % closer)


def check_no_point_in_stall(result):
    """No point is decided while the server's packets are dropped, once the server has had the
    time to notice that nothing it sends is acknowledged: its scoreboard stays as it was. That
    is told from its looks rather than from its STATEs on the wire, which wait in its system
    until the link is back."""
    if result.cut_started is None or result.cut_ended is None:
        return
    noticed = result.cut_started + STALL_NOTICE_SECONDS
    looks = result.looks["server"]
    early = [picture for when, picture in looks if noticed <= when < noticed + LAST_LOOKS_SECONDS]
    late = [picture for when, picture in looks
            if result.cut_ended - LAST_LOOKS_SECONDS <= when <= result.cut_ended]
    if not early or not late:
        result.problems.append("the server's scoreboard was not seen during the stall")
        return
    if not same_outside(darkest(early), darkest(late), []):
        result.problems.append("the server's scoreboard changed while its packets were dropped, "
                               "from %.1f s into the stall on" % STALL_NOTICE_SECONDS)


def check_scoreboards(sent, received, closer, work_dir, result):
    """The client's last scoreboard shows the server's points as of the last STATE that the
    client received: the closing side's last scoreboard, and the other side's under its box."""
    if result.closer_gone_at is None or result.stayer_scoreboard is None:
        return
    stayer = other_side(closer)
    # The server's messages as each side had them: the STATEs and the ball's places.
    from_server = {"server": sent["server"], "client": received["client"]}
    closer_board, shown = last_scoreboard(closer, state_times(from_server[closer]), result)
    if closer_board is None:
        return
    closer_board.save(os.path.join(work_dir, "%s-last-scores.png" % closer))
    boards = {closer: (closer_board, shown),
              stayer: (result.stayer_scoreboard, len(states_in(from_server[stayer])))}
    masks = ball_masks(ball_places(from_server[stayer]))
    compare_client_to_server(boards, masks, sent["server"], result)


def check_scoreboards_under_boxes(sent, received, result):
    """When a side showed the lost-link box after a stall, the client's scoreboard under its
    box shows the server's points as of the last STATE that it received."""
    under = result.boards_under_boxes
    if "client" not in under or "server" not in under:
        return
    # A point that the server decided in the first moments of the stall, before it could tell,
    # may never have gone out before the link was lost: its scoreboard is taken from its looks.
    boards = {"client": (under["client"], len(states_in(received["client"]))),
              "server": (None, None)}
    masks = (ball_masks(ball_places(received["client"])) + ball_masks(ball_places(sent["server"])))
    compare_client_to_server(boards, masks, sent["server"], result)


def compare_client_to_server(boards, masks, sent, result):
    """boards holds each side's last scoreboard and how many STATEs it shows; the client's must
    be the server's as of its count. sent is the server's stream as it left the server."""
    client_board, told = boards["client"]
    if client_board is None:
        return
    server_board = server_board_after(told, boards["server"], state_times(sent), result)
    if server_board is None:
        result.problems.append("the server's scoreboard after its STATE number %d was not seen"
                               % told)
        return
    if not same_outside(client_board, server_board, masks):
        result.problems.append("the client's scoreboard is not the server's as of the last STATE "
                               "that reached it (number %d of %d)" % (told, len(states_in(sent))))
    elif told < len(states_in(sent)):
        result.notes.append("the client was told %d of the server's %d points"
                            % (told, len(states_in(sent))))


def server_board_after(count, last, times, result):
    """The server's scoreboard once it had sent count STATEs: its last one when that is what it
    shows, or else its looks in the point pause after that STATE, which keeps the ball away from
    the labels (before the first STATE, its looks until then)."""
    last_board, last_count = last
    if count == last_count and last_board is not None:
        return last_board
    looks = result.looks["server"]
    if not looks or count > len(times):
        return None
    if count == 0:
        start, end = looks[0][0], (times[0] - REDRAW_SECONDS if times else looks[-1][0] + 1)
    else:
        start = times[count - 1] + REDRAW_SECONDS
        end = start + LAST_LOOKS_SECONDS
        if count < len(times):
            end = min(end, times[count] - REDRAW_SECONDS)
    seen = [picture for when, picture in looks if start <= when < end]
    return darkest(seen) if seen else None


def last_scoreboard(closer, states, result):
    """The closing side's last scoreboard and how many STATEs it shows: its looks in its last
    moments and after the last STATE that it sent or received while it was still seen (its
    labels change then), put together so that the ball, which crosses the labels now and then,
    drops out. The client says goodbye on the tick after a STATE that came while it was closing,
    too soon for a look to show the STATE's point: then its last scoreboard is the one before
    that STATE."""
    looks = result.looks[closer]
    states = [when for when in states if looks and when < looks[-1][0]]
    shown = len(states)
    since = result.closer_gone_at - LAST_LOOKS_SECONDS
    until = result.closer_gone_at
    if states:
        since = max(since, states[-1] + REDRAW_SECONDS)
    if closer == "client" and states and since > looks[-1][0]:
        until = states[-1]
        since = max(until - LAST_LOOKS_SECONDS,
                    states[-2] + REDRAW_SECONDS if len(states) > 1 else float("-inf"))
        shown -= 1
        result.notes.append("the client went %.0f ms after a STATE reached it, before it was "
                            "seen to show it" % ((result.closer_gone_at - until) * 1000))
    final_looks = [picture for when, picture in looks if since <= when < until]
    if not final_looks:
        result.notes.append("the %s's last score stood too briefly to be seen" % closer)
        return None, shown
    return darkest(final_looks), shown


def check_lost_link_silence(received, result):
    """After a stall the lost-link box comes by the 10 s rule: one side shows it 10 s after the
    last data that it received, and the other when that one has gone, or by the rule too. A box
    is seen up to a look's step and the time to take its picture after it came, by when what TCP
    sent again may have come too; so the silence is the one that ended no later than then."""
    late = CHECK_STEP + BOX_SETTLE_SECONDS
    by_rule = []
    for side in SIDES:
        seen = result.box_seen.get(side)
        last = last_arrival_before(received[side], seen - late) if seen else None
        if last is None:
            continue
        silence = seen - last
        quiet = not any(last < when < last + SILENCE_SECONDS - SILENCE_TOLERANCE
                        for when, _ in received[side].growth)
        result.notes.append("the %s's box seen %.2f s after a silence began" % (side, silence))
        if quiet and SILENCE_SECONDS - SILENCE_TOLERANCE <= silence <= (
                SILENCE_SECONDS + SILENCE_TOLERANCE + late):
            by_rule.append(side)
    if not by_rule:
        result.problems.append("neither side showed the lost-link box 10 s after the last data "
                               "it received")


def check_silences(received, result):
    """Each side shows the lost-link box 10 s after the last data that it received. That is
    taken from its own capture rather than from when the cut began: what was on the wire
    beyond the middle bridge still arrives after the cut, and a segment lost just before it
    holds back in TCP's queue whatever came after it, so that the game last read something
    anywhere from a lost segment's retransmission time before the cut to a few tens of
    milliseconds after it. The capture sees each segment as it reaches the host, within a
    millisecond of the game reading it."""
    for side in SIDES:
        seen = result.box_seen.get(side)
        if seen is None:
            result.problems.append("the %s showed no box while the link was cut" % side)
            continue
        last = last_arrival_before(received[side], seen)
        if last is None:
            result.problems.append("the %s's capture holds nothing that it received" % side)
            continue
        silence = seen - last
        result.notes.append("the %s's box %.2f s after the last data it received, %.2f s after "
                            "the cut began" % (side, silence, seen - result.cut_started))
        if abs(silence - SILENCE_SECONDS) > SILENCE_TOLERANCE:
            result.problems.append("the %s showed its box %.2f s after the last data it received,"
                                   " not %d ± %.1f s" % (side, silence, SILENCE_SECONDS,
                                                         SILENCE_TOLERANCE))


def note_arrivals_after_cut(received, result):
    """What TCP sent again once the link was back, under the boxes."""
    if result.cut_ended is None:
        return
    for side in SIDES:
        before = [length for when, length in received[side].growth if when < result.cut_ended]
        later = len(received[side].data) - (before[-1] if before else 0)
        if later:
            result.notes.append("%d bytes reached the %s after the link came back"
                                % (later, side))


def game_plans(options):
    """The games without a cut, the slow ones, then those with the 3, 5 and 8 s cuts, the one
    with the 15 s cut, the two whose server's packets are dropped for 5 and 8 s and the two whose
    client's are."""
    kinds = ([PLAIN] * options.games + [SLOW] * options.slow_games
             + ([] if options.no_cuts else list(SHORT_CUTS) + [LONG_CUT] + list(STALLS)))
    return [GamePlan(number, options.seed + number - 1, kind, options.close_after)
            for number, kind in enumerate(kinds, 1)]


def print_round_trip(result):
    low, average, high, deviation, loss = result.round_trip
    slow = result.plan.kind in ON_SLOW_LINK
    print("round trip between the hosts%s, under play: min %.1f / avg %.1f / max %.1f ms, mdev "
          "%.1f ms, %.0f %% of 50 pings lost" % (" of game %d" % result.number if slow else "",
                                                 low, average, high, deviation, loss),
          flush=True)
    wanted, near = (SLOW_ROUND_TRIP_RANGE_MS, 200) if slow else (ROUND_TRIP_RANGE_MS, 80)
    if not wanted[0] <= average <= wanted[1]:
        result.problems.append("the average round trip %.1f ms is not near %d ms"
                               % (average, near))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("bixo")
    parser.add_argument("--games", type=int, default=10, help="games without a cut")
    parser.add_argument("--slow-games", type=int, default=2,
                        help="games without a cut over a 200 ms, 5 %% loss link")
    parser.add_argument("--no-cuts", action="store_true",
                        help="leave out the two games in which the link is cut")
    parser.add_argument("--parallel", type=int, default=5, help="games played at once")
    parser.add_argument("--close-after", type=float, nargs=2, default=(10, 30),
                        metavar=("LOW", "HIGH"), help="seconds of play before a player closes")
    parser.add_argument("--seed", type=int, help="the first game's seed; random when left out")
    parser.add_argument("--timeout", type=float, default=290, help="for the whole run")
    parser.add_argument("--keep", help="folder in which to keep what failed games left")
    options = parser.parse_args()
    if options.seed is None:
        options.seed = secrets.randbelow(1000000)
    plans = game_plans(options)
    if not 1 <= len(plans) <= 250:
        parser.error("1 to 250 games in all: each game's hosts get addresses 10.123.GAME.x")
    if options.games < 0 or options.slow_games < 0:
        parser.error("--games and --slow-games take 0 or more")
    if not 0 < options.close_after[0] <= options.close_after[1]:
        parser.error("--close-after takes LOW and HIGH with 0 < LOW <= HIGH")

    bixo = os.path.abspath(options.bixo)

    def play(games):
        # The run's stop is the games' stop: each of their waits ends as soon as it is set.
        LEFTOVERS.stopping = games.stopping
        results = {}
        workers = []

        def join_workers():
            deadline = time.monotonic() + WORKERS_END_S
            for thread in workers:
                thread.join(max(0, deadline - time.monotonic()))

        def count_unplayed():
            for _ in range(len(plans) - len(results)):
                games.tally(False)
        # Taken down newest first: what the games made, then, once the games' threads have
        # ended, what they made meanwhile; the games that never ended count as failed.
        games.keep(count_unplayed)
        games.keep(LEFTOVERS.clean_up)
        games.keep(join_workers)
        games.keep(LEFTOVERS.clean_up)
        print("seed %d: --seed %d plays the same games again" % (options.seed, options.seed),
              flush=True)
        run_id = secrets.token_hex(3)
        reference_dir = temporary_dir("bixo-lossy-ref-")
        if options.keep:
            os.makedirs(options.keep, exist_ok=True)
        # Game 1 measures the round trip, when it has no cut to spoil the measure.
        round_trip_game = plans[0] if plans[0].kind in (PLAIN, SLOW) else None
        boxes = reference_boxes(bixo, run_id, reference_dir)
        jobs = queue.Queue()
        # The games with a cut are the longest; they go first, beside the others.
        for plan in sorted(plans, key=lambda plan: plan.kind in (PLAIN, SLOW)):
            jobs.put(plan)
        done = queue.Queue()

        def worker():
            while not LEFTOVERS.stopping.is_set():
                try:
                    plan = jobs.get_nowait()
                except queue.Empty:
                    return
                try:
                    done.put(play_game(bixo, run_id, plan, boxes, plan is round_trip_game,
                                       options.keep))
                except Stopped:
                    return
                except Exception as problem:  # a fault of this script: the game counts as failed
                    failed = GameResult(plan)
                    failed.ending = "not played"
                    failed.problems.append("%s: %s" % (type(problem).__name__, problem))
                    done.put(failed)

        workers += [threading.Thread(target=worker, daemon=True)
                    for _ in range(max(1, min(options.parallel, len(plans))))]
        for thread in workers:
            thread.start()
        while len(results) < len(plans):
            try:
                result = done.get(timeout=0.5)
            except queue.Empty:
                if not any(thread.is_alive() for thread in workers):
                    break
                continue
            results[result.number] = result
            if result.round_trip:
                print_round_trip(result)
            elif result.plan is round_trip_game or result.plan.kind == SLOW:
                result.problems.append("the round trip was not measured")
            print(result.line(), flush=True)
            games.tally(result.passed)

    def play_until_stopped(games):
        try:
            play(games)
        except Stopped as stop:  # seen by one of the run's own waits
            raise frame.Stopped(str(stop) or "stopped")

    return frame.run_games("the lossy-link games", frame.lacking(tools=TOOLS), options.timeout,
                           "bixo-lossy-run-", play_until_stopped, SETUP_FAILURES)


if __name__ == "__main__":
    sys.exit(main())
