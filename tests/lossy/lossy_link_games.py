#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Whole games of Bixo between two hosts joined by a slow, jittery, lossy link, checked end to end.

The script builds a small network of its own out of network namespaces (gametools/namespaces.py):
a server host and a client host, each joined to a bridge in a middle namespace through a
vde_switch hub and a wirefilter that delays both directions of its link, and an nftables rule on
the middle bridge that drops a share of the packets at random. The two hosts' round trip is about
80 ms, give or take 20 ms, and 2 % of the packets are lost on the way, in each direction. On each
host run its own Xvfb and a real copy of the game, filled in through the setup window with
xdotool as a person would: the server hosts as "Ann", the client joins as "Bob". After 30 s of
play (the pointers stay still, so points come as the paddles miss) the server's player closes the
window.

A game passes when:
- every STATE message that the server put on the wire reached the client, in order (both ends'
  TCP streams are rebuilt from packet captures taken inside each host);
- the client's scoreboard at the end shows what the server's showed last (the score labels of
  both windows, compared pixel for pixel);
- both captions read "Ann VS Bob";
- the client shows the goodbye box, not the lost-link box: its stream holds "END_#_Ann" and the
  box it shows is, pixel for pixel, the one that a game over plain loopback shows when the server
  leaves (a loopback game whose server is killed gives the lost-link box to tell them apart);
- the server ends with status 0, and the client does too once its box is answered with Return.

It prints the measured round trip, one line per game, and a last line "N passed, M failed";
it exits with 1 when a game failed or the run could not be made. It runs as root and needs
ip (iproute2), ping (iputils-ping), nft (nftables), tcpdump, vde_switch (vde-switch),
wirefilter (vde-wirefilter), Xvfb (xvfb), xdotool, sysctl (procps), python3-xlib, python3-dpkt
and python3-pil; it installs nothing. Every namespace, device, process and file it makes is
removed again, also when it fails or is interrupted, and the whole run stops by itself after
--timeout seconds.

Usage: /usr/bin/python3 lossy_link_games.py PATH_TO_BIXO [--games 10] [--parallel 5]
           [--play-seconds 30] [--timeout 290] [--keep DIR]

--parallel 5 plays the ten games in two rounds, in about a minute and a half on two cores;
--keep DIR keeps what each failed game left (captures, pictures of the boxes and scoreboards).
"""

import argparse
import functools
import os
import queue
import re
import secrets
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

from PIL import ImageChops, ImageDraw
from Xlib.error import XError

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from gametools import waiting  # noqa: E402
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
# The server's last looks that make up its last scoreboard, at most this long before it ended.
LAST_LOOKS_SECONDS = 0.35

# Each direction crosses two wirefilters, so a round trip passes four, each of them 17 ms give or
# take 10 ms. A wirefilter keeps the packets in order, so while the game keeps the link busy a
# packet often waits for the one before it and the delays sit above their middle: under play this
# makes a round trip of about 80 ms, give or take 20 ms.
HOP_DELAY = "17+10"
LOSS_PERCENT = 2
ROUND_TRIP_RANGE_MS = (60, 160)  # a measured average outside this is not the wanted link

SERVER_NAME = "Ann"
CLIENT_NAME = "Bob"
CAPTION = SERVER_NAME + " VS " + CLIENT_NAME
BOX_TITLE = "Bixo for network"
PORT = 4321

STATE_PATTERN = re.compile(rb"STATE_#_(YOULOST|YOUWON)")
MOVE_PATTERN = re.compile(rb"MOVE_#_[^_]*_#_-?\d+_#_(-?\d+)_#_(-?\d+)_#_(?:True|False)")
END_FROM_SERVER = b"END_#_" + SERVER_NAME.encode()

TOOLS = ["ip", "ping", "nft", "tcpdump", "vde_switch", "wirefilter", "Xvfb", "xdotool", "sysctl"]


class Stopped(Exception):
    """The run was interrupted or ran out of time; everything it made is being taken down."""


class GameFailure(Exception):
    """A game could not go on; the text says what was seen."""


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


def last_state_time(stream):
    ends = [match.end() for match in STATE_PATTERN.finditer(stream.data)]
    return stream.time_of(ends[-1] - 1) if ends else None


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


def settled_image(desktop, window, timeout=5):
    """The window's whole picture once two looks a quarter of a second apart agree."""
    previous = None
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        size = desktop.size_of(window)
        if not size:
            return None
        picture = desktop.image(window, 0, 0, *size)
        if picture is not None and picture == previous:
            return picture
        previous = picture
        pause(0.25)
    return previous


def open_desktop(namespace, reaper, work_dir):
    desktop = Desktop(namespace=namespace, reaper=reaper, work_dir=work_dir)
    check_stop()
    return desktop


# The boxes that a client shows when the server leaves and when the link breaks, as they look
# over plain loopback in a namespace of its own.
def reference_boxes(bixo, run_id, work_dir):
    namespace = "bxl%s-ref" % run_id
    LEFTOVERS.add(functools.partial(delete_namespace, namespace))
    make_namespace(namespace)
    boxes = {}
    results = {}

    def one(kind, port):
        desktop = None
        try:
            desktop = open_desktop(namespace, LEFTOVERS.reaper(), work_dir)
            server = start_copy(desktop, bixo, "server", "", port)
            client = start_copy(desktop, bixo, "client", "127.0.0.1", port)
            server_window = wait_for(lambda: desktop.window_of(server, "^" + CAPTION + "$"), 15)
            client_window = wait_for(lambda: desktop.window_of(client, "^" + CAPTION + "$"), 15)
            if not server_window or not client_window:
                raise GameFailure("the loopback game did not start")
            desktop.xdotool("windowmove", server_window, 500, 400)
            pause(2)
            if kind == "goodbye":
                for _ in range(40):
                    if server.poll() is not None:
                        break
                    desktop.request_close(server_window)
                    wait_for(lambda: server.poll() is not None, 0.5)
            else:
                desktop.reaper.stop(server)
            box = wait_for(lambda: desktop.window_of(client, "^" + BOX_TITLE + "$"), 15)
            if not box:
                raise GameFailure("no box after the loopback game's " + kind)
            results[kind] = settled_image(desktop, box)
            desktop.xdotool("windowfocus", box)
            desktop.xdotool("key", "Return")
            try:
                client.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
        except Exception as problem:  # told to the caller below
            results[kind + " problem"] = problem
        finally:
            if desktop:
                desktop.close()

    threads = [threading.Thread(target=one, args=(kind, port), daemon=True)
               for kind, port in (("goodbye", PORT), ("lost link", PORT + 1))]
    for thread in threads:
        thread.start()
    for thread in threads:
        while thread.is_alive():
            thread.join(0.2)
            check_stop()
    for kind in ("goodbye", "lost link"):
        if kind + " problem" in results:
            raise GameFailure("loopback %s box: %s" % (kind, results[kind + " problem"]))
        if not results.get(kind):
            raise GameFailure("the loopback %s box could not be taken" % kind)
        boxes[kind] = results[kind]
    if boxes["goodbye"] == boxes["lost link"]:
        raise GameFailure("the goodbye box and the lost-link box look the same")
    return boxes


class GameResult:
    def __init__(self, number):
        self.number = number
        self.problems = []
        self.notes = []
        self.ending = "not started"
        self.points = None
        self.sent = None
        self.received = None
        self.dropped = None
        self.round_trip = None
        self.server_looks = []  # (time, picture of the server's score labels)
        self.server_gone_at = None
        self.client_scoreboard = None

    @property
    def passed(self):
        return not self.problems

    def line(self):
        points = ("%s %d - %s %d" % (SERVER_NAME, self.points[0], CLIENT_NAME, self.points[1])
                  if self.points else "points unknown")
        line = "game %2d %s: %s, %s, STATEs sent %s / received %s, %s packets dropped" % (
            self.number, "passed" if self.passed else "FAILED", self.ending, points,
            "?" if self.sent is None else self.sent,
            "?" if self.received is None else self.received,
            "?" if self.dropped is None else self.dropped)
        if self.notes:
            line += " (%s)" % "; ".join(self.notes)
        for problem in self.problems:
            line += "\n    - " + problem
        return line


def play_game(bixo, run_id, number, play_seconds, boxes, measure_round_trip, keep_dir):
    LEFTOVERS.scope.name = number
    result = GameResult(number)
    work_dir = temporary_dir("bixo-lossy-%d-" % number)
    desktops = []
    try:
        network = LossyNetwork("bxl" + run_id, number, work_dir, HOP_DELAY, LOSS_PERCENT, pause)
        LEFTOVERS.add(network.take_down)
        network.build()
        network.wait_until_linked()
        reaper = LEFTOVERS.reaper()
        server_desktop = open_desktop(network.server, reaper, work_dir)
        desktops.append(server_desktop)
        client_desktop = open_desktop(network.client, reaper, work_dir)
        desktops.append(client_desktop)
        server_capture = Capture(reaper, network.server, PORT,
                                 os.path.join(work_dir, "server.pcap"))
        client_capture = Capture(reaper, network.client, PORT,
                                 os.path.join(work_dir, "client.pcap"))
        server_capture.wait_until_listening()
        client_capture.wait_until_listening()
        try:
            run_game(bixo, network, server_desktop, client_desktop, play_seconds, boxes,
                     measure_round_trip, result)
        except SETUP_FAILURES as failure:
            result.problems.append(str(failure))
        check_streams(server_capture.finish(), client_capture.finish(), network, result)
        result.dropped = network.dropped_packets()
        if result.dropped == 0:
            result.problems.append("the link dropped no packet, so it was not lossy")
    except SETUP_FAILURES as failure:
        result.problems.append(str(failure))
    finally:
        for desktop in desktops:
            desktop.close()
        if keep_dir and not result.passed:
            target = os.path.join(keep_dir, "game-%d" % number)
            shutil.copytree(work_dir, target, dirs_exist_ok=True,
                            ignore=shutil.ignore_patterns("vde-?", "xdg-*"))
        LEFTOVERS.clean_up(number)
    return result


def start_bixo(desktop, bixo):
    process = desktop.start([bixo], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    # Read what it prints as it goes, so that a full pipe never holds it up.
    process.output = []
    threading.Thread(target=lambda: process.output.extend(process.stdout), daemon=True).start()
    return process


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


def run_game(bixo, network, server_desktop, client_desktop, play_seconds, boxes,
             measure_round_trip, result):
    result.ending = "did not start"
    server = start_copy(server_desktop, bixo, "server", "", PORT)
    client = start_copy(client_desktop, bixo, "client", network.server_address, PORT)

    # The captions name both players once each side has the other's SETUP.
    def game_window(desktop, process):
        return wait_for(lambda: desktop.window_of(process, "^" + re.escape(CAPTION) + "$"), 20)
    server_window = game_window(server_desktop, server)
    client_window = game_window(client_desktop, client)
    for who, desktop, process, window in (("server", server_desktop, server, server_window),
                                          ("client", client_desktop, client, client_window)):
        if not window:
            shown = desktop.xdotool("search", "--all", "--onlyvisible", "--pid", process.pid)
            titles = [desktop.title_of(found) for found in shown]
            raise GameFailure("the %s's caption never read %r (windows: %s)"
                              % (who, CAPTION, titles))
    result.ending = "playing"

    # Play, with nobody touching the mouse; neither side may end or show a box meanwhile.
    pinger = None
    if measure_round_trip:
        def measure():
            try:
                result.round_trip = network.round_trip(50, 0.2)
            except NetworkError as problem:
                result.problems.append("the round trip could not be measured: %s" % problem)
        pinger = threading.Thread(target=measure, daemon=True)
        pinger.start()
    play_end = time.monotonic() + play_seconds
    while time.monotonic() < play_end:
        pause(0.5)
        for who, process in (("server", server), ("client", client)):
            if process.poll() is not None:
                result.ending = "%s ended during play with status %d" % (who, process.returncode)
                raise GameFailure(result.ending)
        early_box = client_desktop.window_of(client, "^" + BOX_TITLE + "$")
        if early_box:
            result.ending = "client showed a box during play"
            raise GameFailure(result.ending)
    if pinger:
        pinger.join(30)
    for who, desktop, window in (("server", server_desktop, server_window),
                                 ("client", client_desktop, client_window)):
        title = desktop.title_of(window)
        if title != CAPTION:
            result.problems.append("the %s's caption read %r at the end of play" % (who, title))

    # The server's player closes the window, and asks again every half second should a close
    # go unheeded, as a person would. The server's scoreboard is looked at all the while, with
    # the same clock as the captures', so that its last score can be told from the ones before.
    result.ending = "closing"
    looks = result.server_looks
    gone_at = None
    next_request = time.monotonic()
    deadline = time.monotonic() + 25
    while time.monotonic() < deadline:
        picture = server_desktop.image(server_window, *SCORE_AREA)
        now = time.monotonic()
        if picture is None or server.poll() is not None:
            gone_at = time.time()
            break
        looks.append((time.time(), picture))
        if now >= next_request:
            try:
                server_desktop.request_close(server_window)
            except XError:
                pass
            next_request = now + 0.5
        pause(0.05)
    if gone_at is None:
        result.ending = "the server did not end after its window was closed"
        raise GameFailure(result.ending)
    try:
        server_status = server.wait(timeout=10)
    except subprocess.TimeoutExpired:
        result.ending = "the server's window went but the server did not end"
        raise GameFailure(result.ending)
    if server_status != 0:
        result.problems.append("the server ended with status %d" % server_status)
    result.server_gone_at = gone_at

    # The client says why the game ended, in a box that waits for its player.
    box = wait_for(lambda: client_desktop.window_of(client, "^" + BOX_TITLE + "$"), 15)
    if not box:
        status = client.poll()
        result.ending = ("client ended with status %d and no box" % status if status is not None
                         else "client showed no box")
        raise GameFailure(result.ending)
    if client.poll() is not None:
        result.problems.append("the client ended before its box was answered")
    box_picture = settled_image(client_desktop, box)
    if box_picture == boxes["goodbye"]:
        result.ending = "goodbye box"
    elif box_picture == boxes["lost link"]:
        result.ending = "lost-link box"
        result.problems.append("the client showed the lost-link box instead of the goodbye")
    else:
        result.ending = "unknown box"
        result.problems.append("the client's box is neither the goodbye nor the lost-link box")
    if box_picture:
        box_picture.save(os.path.join(network.work_dir, "client-box.png"))
    result.client_scoreboard = client_desktop.image(client_window, *SCORE_AREA)
    if result.client_scoreboard is None:
        result.problems.append("the client's scoreboard could not be seen")
    else:
        result.client_scoreboard.save(os.path.join(network.work_dir, "client-scores.png"))
        whole = client_desktop.image(client_window, 0, 0, FIELD_WIDTH, FIELD_HEIGHT)
        if whole:
            whole.save(os.path.join(network.work_dir, "client-window.png"))

    client_desktop.xdotool("windowfocus", box)
    client_desktop.xdotool("key", "Return")
    try:
        client_status = client.wait(timeout=10)
    except subprocess.TimeoutExpired:
        result.problems.append("the client did not end after its box was answered")
        return
    if client_status != 0:
        result.problems.append("the client ended with status %d" % client_status)


def check_streams(server_segments, client_segments, network, result):
    ends = connection_ends(server_segments, PORT)
    if not ends:
        result.problems.append("the server's capture holds no connection")
        return
    server_end, client_end = ends
    sent = Stream(server_segments, server_end, client_end)
    received = Stream(client_segments, server_end, client_end)
    sent_states, received_states = states_in(sent), states_in(received)
    result.sent, result.received = len(sent_states), len(received_states)
    result.points = (sent_states.count("YOULOST"), sent_states.count("YOUWON"))
    if not sent.data.startswith(b"SETUP_#_" + SERVER_NAME.encode()):
        result.problems.append("the server's stream does not open with its SETUP")
    if not received.data == sent.data[:len(received.data)]:
        result.problems.append("the client's stream is not the server's")
    if received_states != sent_states:
        first = next((i for i, (a, b) in enumerate(zip(sent_states, received_states)) if a != b),
                     min(len(sent_states), len(received_states)))
        result.problems.append("the client got %d of the server's %d STATEs, the first amiss "
                               "is number %d" % (len(received_states), len(sent_states), first + 1))
    if END_FROM_SERVER not in sent.data:
        result.problems.append("the server sent no END")
    if END_FROM_SERVER not in received.data:
        result.problems.append(
            "the client's stream holds no END_#_%s (%d of the server's %d bytes arrived in order"
            "%s)" % (SERVER_NAME, len(received.data), len(sent.data),
                     "; the server reset the connection" if sent.flags & RST else ""))
    if sent.flags & RST:
        # How long before the reset the goodbye was there for the client to read.
        reset_at = next((when for when, src, _, _, flags, _ in client_segments
                         if src == server_end and flags & RST), None)
        end = received.data.find(END_FROM_SERVER)
        end_at = received.time_of(end + len(END_FROM_SERVER) - 1) if end >= 0 else None
        if reset_at is not None and end_at is not None:
            result.notes.append("the server reset the connection %.1f ms after its END reached "
                                "the client" % ((reset_at - end_at) * 1000))
        else:
            result.notes.append("the server reset the connection")

    # The server's last scoreboard: its looks in its last moments and after the last STATE
    # reached the wire (the labels change before that), put together so that the ball, which
    # crosses the labels now and then, drops out.
    if result.server_gone_at is None or result.client_scoreboard is None:
        return
    since = result.server_gone_at - LAST_LOOKS_SECONDS
    last_state_at = last_state_time(sent)
    if last_state_at is not None:
        since = max(since, last_state_at + 0.05)
    final_looks = [picture for when, picture in result.server_looks if when >= since]
    if not final_looks:
        result.notes.append("the server's last score stood too briefly to be seen")
        return
    server_board = darkest(final_looks)
    server_board.save(os.path.join(network.work_dir, "server-scores.png"))
    if not same_outside(server_board, result.client_scoreboard,
                        ball_masks(ball_places(received))):
        result.problems.append("the client's scoreboard differs from the server's last one")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("bixo")
    parser.add_argument("--games", type=int, default=10)
    parser.add_argument("--parallel", type=int, default=5, help="games played at once")
    parser.add_argument("--play-seconds", type=float, default=30)
    parser.add_argument("--timeout", type=float, default=290, help="for the whole run")
    parser.add_argument("--keep", help="folder in which to keep what failed games left")
    options = parser.parse_args()
    if not 1 <= options.games <= 250:
        parser.error("--games takes 1 to 250: each game's hosts get addresses 10.123.GAME.x")

    missing = [tool for tool in TOOLS if not shutil.which(tool)]
    if missing:
        print("missing tools: " + " ".join(missing))
        print("0 passed, %d failed" % options.games)
        return 1
    if os.geteuid() != 0:
        print("this needs root, for the network namespaces")
        print("0 passed, %d failed" % options.games)
        return 1
    # "ip netns exec" gives each command a mount namespace of its own in which / is made a
    # slave mount; where / is no mount point (a plain chroot) that fails with "Invalid argument".
    entering = subprocess.run(["unshare", "--mount", "--propagation", "slave", "true"],
                              capture_output=True, text=True)
    if entering.returncode != 0:
        print("the network namespaces cannot be entered here: %s" % entering.stderr.strip())
        print("(in a chroot, / must be a mount point: mount --bind ROOT ROOT before entering it)")
        print("0 passed, %d failed" % options.games)
        return 1
    bixo = os.path.abspath(options.bixo)

    def stop(signal_number, _frame):
        if not LEFTOVERS.stopping.is_set():
            LEFTOVERS.stopping.set()
            raise Stopped("signal %d" % signal_number)
    for signal_number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGALRM):
        signal.signal(signal_number, stop)
    signal.setitimer(signal.ITIMER_REAL, options.timeout)

    started = time.monotonic()
    run_id = secrets.token_hex(3)
    reference_dir = temporary_dir("bixo-lossy-ref-")
    if options.keep:
        os.makedirs(options.keep, exist_ok=True)
    results = {}
    workers = []
    status = 1
    try:
        boxes = reference_boxes(bixo, run_id, reference_dir)
        jobs = queue.Queue()
        for number in range(1, options.games + 1):
            jobs.put(number)
        done = queue.Queue()

        def worker():
            while not LEFTOVERS.stopping.is_set():
                try:
                    number = jobs.get_nowait()
                except queue.Empty:
                    return
                try:
                    done.put(play_game(bixo, run_id, number, options.play_seconds, boxes,
                                       number == 1, options.keep))
                except Stopped:
                    return
                except Exception as problem:  # a fault of this script: the game counts as failed
                    failed = GameResult(number)
                    failed.ending = "not played"
                    failed.problems.append("%s: %s" % (type(problem).__name__, problem))
                    done.put(failed)

        workers = [threading.Thread(target=worker, daemon=True)
                   for _ in range(max(1, min(options.parallel, options.games)))]
        for thread in workers:
            thread.start()
        while len(results) < options.games:
            try:
                result = done.get(timeout=0.5)
            except queue.Empty:
                if not any(thread.is_alive() for thread in workers):
                    break
                continue
            results[result.number] = result
            if result.round_trip:
                low, average, high, deviation, loss = result.round_trip
                print("round trip between the hosts, under play: min %.1f / avg %.1f / max %.1f ms"
                      ", mdev %.1f ms, %.0f %% of 50 pings lost" % (low, average, high, deviation,
                                                                   loss), flush=True)
                if not ROUND_TRIP_RANGE_MS[0] <= average <= ROUND_TRIP_RANGE_MS[1]:
                    result.problems.append("the average round trip %.1f ms is not near 80 ms"
                                           % average)
            elif result.number == 1:
                result.problems.append("the round trip was not measured")
            print(result.line(), flush=True)
        status = 0
    except Stopped:
        print("stopped: interrupted or out of time after %.0f s" % (time.monotonic() - started))
    except SETUP_FAILURES as failure:
        print("the run could not be made: %s" % failure)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        LEFTOVERS.stopping.set()
        for signal_number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(signal_number, signal.SIG_IGN)
        LEFTOVERS.clean_up()
        deadline = time.monotonic() + 10
        for thread in workers:
            thread.join(max(0, deadline - time.monotonic()))
        LEFTOVERS.clean_up()
    passed = sum(1 for result in results.values() if result.passed)
    failed = options.games - passed
    print("whole run: %.0f s" % (time.monotonic() - started))
    print("%d passed, %d failed" % (passed, failed))
    return 0 if status == 0 and failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
