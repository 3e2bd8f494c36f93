#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Games through a TCP relay on a TURN server, in an internet of namespaces of its own
(relay_network.py): coturn on the packaged configuration with the test's changes, a host behind
its home NAT behind a provider's carrier NAT, where no router can open a port, and joining
players on a public address, behind the same carrier NAT and behind a home NAT of their own.

First the relay alone, as an operator would try it: the packaged file unchanged keeps coturn from
starting, and with the test's changes a small TCP relay client (turn_client.py) is given a
relayed address that each joining player's connection reaches, while a wrong password is
refused.

Then a table of real copies of the game under Xvfb. The host's player ticks "Let players on the
internet join through the relay" (the game started with --relay and --relay-credentials); for
each row the host's waiting field's line, byte for byte, as a screen reader reads the field
(gametools/screen_reader.py).
Where the relay holds an allocation, the joining player types the relayed address and port that
coturn's log shows into Server and Port, plays until the first point is told (STATE), closes
the window, the host shows the goodbye box, both copies end with status 0, and coturn's log
shows the allocation deleted. Where no allocation can be had (a wrong password, the relay down,
the quota used up by another allocation) a LAN player joins the host at its LAN address. With
the box off the host sends nothing at all to the relay server (an nft counter in the server's
namespace), and a LAN player joins. Each row's times: from Ok to the field's line, and from the
joining player's Ok to the first STATE it receives.

It prints a line per row and "N passed, M failed in S s", and exits with 1 when a row failed,
with 77 when it cannot run here (not root, no network namespaces, or coturn, nft, Xvfb or the
AT-SPI buses missing). Every namespace, process and file it makes is removed again, also when it
fails, is interrupted or runs out of --timeout seconds (gametools/frame.py). The waiting field's
picture is kept only where --picture or $BIXO_TEST_PICTURES asks.

Usage: /usr/bin/python3 -B relay_games.py PATH_TO_BIXO [--timeout 150]
           [--picture docs/waiting-relay.png]
"""

import argparse
import os
import re
import select
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gametools.captures import Capture, read_segments  # noqa: E402
from gametools.desktop import Desktop  # noqa: E402
from gametools.namespaces import NetworkError, in_namespace, run  # noqa: E402
from gametools import frame  # noqa: E402
from gametools.processes import Reaper, exit_statuses  # noqa: E402
from gametools.screen_reader import ScreenReader  # noqa: E402
from gametools.waiting import wait_for  # noqa: E402
from relay_network import (PACKAGED_CONFIG, PASSWORD, RELAY, RELAY_PORT,  # noqa: E402
                           USER, RelayNetwork)

PORT = 4321
SERVER_NAME = "Ann"
CLIENT_NAME = "Bob"
CAPTION = SERVER_NAME + " VS " + CLIENT_NAME
BOX_TITLE = "Bixo for network"
FIELD_WIDTH, FIELD_HEIGHT = 309, 213
HOST, LAN_PLAYER = ("h1", 10), ("h1", 20)
HOST_LAN_ADDRESS = "192.168.1.10"
TURN_CLIENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "turn_client.py")

THROUGH = "Through the relay: %s port %d"
# The lines of a relay that gives no allocation, as the game's reach texts word them.
UNREACHABLE = "The relay could not be reached."
REFUSED = "The relay refused the user name or password."
NO_QUOTA = "The relay has no room for another game now."
# How long a host with the box off is watched for anything it sends to the relay server.
QUIET_WATCH_S = 4
# The first point is told within a few seconds of play; a game that tells none fails the row.
FIRST_STATE_BOUND_S = 15
# How long a game through the relay plays at least, to measure what it carries each way.
PLAY_SECONDS = 3
FIELD_LINE_BOUND_S = 10
# The relay client says what the relay gave it within its own 5 s bound on the connection and
# the few round trips after it.
CLIENT_ANSWER_BOUND_S = 10


class Failure(Exception):
    """A row did not go as it must; the text says what was seen."""


# (name, the joining player's machine or None for a LAN player, the relay: "up", "down" or
#  "quota", the password the host is given, the box ticked, the field's line, what coturn's log
#  says of the host's request)
ROWS = [
    ("host behind the carrier NAT, joiner public", ("pj", None), "up", PASSWORD, True, THROUGH,
     "ALLOCATE processed, success"),
    ("both behind the same carrier NAT", ("h2", 10), "up", PASSWORD, True, THROUGH,
     "ALLOCATE processed, success"),
    ("joiner behind its own home NAT", ("h3", 10), "up", PASSWORD, True, THROUGH,
     "ALLOCATE processed, success"),
    ("wrong password", None, "up", "wrong-password", True, REFUSED,
     "user %s credentials are incorrect" % USER),
    ("relay down", None, "down", PASSWORD, True, UNREACHABLE, None),
    ("quota used up", None, "quota", PASSWORD, True, NO_QUOTA, "error 486"),
    ("box off: nothing sent to the relay", None, "up", PASSWORD, False, None, None),
]


def first_line(client):
    """The relay client's first line, or "" if it says nothing within its bound."""
    said, _, _ = select.select([client.stdout], [], [], CLIENT_ANSWER_BOUND_S)
    return client.stdout.readline() if said else ""


def namespace_of(network, machine):
    home, last = machine
    return network.name(home) if last is None else network.machine(home, last)


def packaged_file_refused(network, work_dir):
    """coturn run on the packaged file as it is, in the server's namespace: it must not start."""
    log = os.path.join(work_dir, "packaged.log")
    started = time.monotonic()
    try:
        finished = subprocess.run(
            in_namespace(network.name("pub"), "turnserver", "-c", PACKAGED_CONFIG, "--log-file",
                         log, "--pidfile", os.path.join(work_dir, "packaged.pid")),
            stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=5)
    except subprocess.TimeoutExpired:
        raise Failure("coturn kept running on the packaged file with its placeholders")
    said = finished.stdout + finished.stderr
    if finished.returncode == 0 or "Unknown user name" not in said:
        raise Failure("coturn ended with %d without naming the placeholder: %s"
                      % (finished.returncode, said[-300:]))
    return "packaged file unchanged: coturn refuses to start (%.2f s)" % (
        time.monotonic() - started)


def relay_alone(network):
    """The relay as turn_client.py sees it: an allocation that each joiner's connection reaches
    and that echoes, a wrong password refused, and the allocation deleted once let go; coturn's
    log, on the packaged file's settings, tells of the allocation made and deleted and holds
    neither password."""
    network.start_relay()
    reaper = Reaper()
    try:
        asked = time.monotonic()
        client = reaper.start(in_namespace(network.machine(*HOST), sys.executable, TURN_CLIENT,
                                           RELAY, RELAY_PORT, USER, PASSWORD),
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        words = first_line(client).split()
        took = time.monotonic() - asked
        if words[:1] != ["relayed"]:
            raise Failure("the relay client was not given an allocation: %s" % words)
        address, port = words[1], int(words[2])
        if not wait_for(lambda: len(network.live_allocations()) == 1, 3):
            raise Failure("coturn's log does not tell of the allocation made")
        for joiner in (("pj", None), ("h2", 10), ("h3", 10)):
            echo = run(*in_namespace(namespace_of(network, joiner), sys.executable, "-c",
                                     "import socket\n"
                                     "s = socket.create_connection(('%s', %d), timeout=3)\n"
                                     "s.sendall(b'ping')\n"
                                     "print(s.recv(4).decode())" % (address, port)),
                       check=False)
            if echo.stdout.strip() != "ping":
                raise Failure("%s did not get through the relay: %s"
                              % (joiner, echo.stderr.strip()[-200:]))
        refused = run(*in_namespace(network.machine("h2", 10), sys.executable, TURN_CLIENT,
                                    RELAY, RELAY_PORT, USER, "wrong-password"), check=False)
        if refused.stdout.strip() != "refused 401":
            raise Failure("a wrong password was answered %r" % refused.stdout.strip())
        client.stdin.close()
        client.wait(timeout=5)
        if not wait_for(lambda: not network.live_allocations(), 3):
            raise Failure("the allocation was not deleted: %s" % network.live_allocations())
        logged = [word for word in (PASSWORD, "wrong-password") if word in network.log()]
        if logged:
            raise Failure("coturn's log holds the passwords %s" % logged)
        return "relay alone: allocated in %.0f ms, three joiners echoed, wrong password 401" % (
            took * 1000)
    finally:
        reaper.stop_all()
        network.stop_relay()


def start_copy(desktop, bixo, arguments, server, host, port, log, relay_box=False):
    """A copy of the game with its setup window filled in as a player would; its bixo.reach and
    bixo.link lines go to the log file. Gives the copy and the time of its Ok."""
    with open(log, "w") as stream:
        process = desktop.start([bixo] + arguments, stdout=subprocess.DEVNULL, stderr=stream,
                                env=dict(desktop.env,
                                         QT_LOGGING_RULES="bixo.reach=true\nbixo.link=true"))
    setup = wait_for(lambda: desktop.window_of(process, "^Setup$") or process.poll() is not None,
                     15)
    if process.poll() is not None:
        raise Failure("a copy ended with status %d before its setup window opened: %s"
                      % (process.returncode, read(log)[-200:].strip()))
    if not setup:
        raise Failure("a setup window did not open")
    options = {"relay": True} if relay_box else {}
    desktop.fill_in_setup(setup, server, host, port, SERVER_NAME if server else CLIENT_NAME,
                          **options)
    return process, time.monotonic()


def read(path):
    with open(path, encoding="utf-8", errors="replace") as log:
        return log.read()


def credentials_file(work_dir, password):
    path = os.path.join(work_dir, "relay-credentials")
    with open(path, "w") as out:
        out.write("%s\n%s\n" % (USER, password))
    os.chmod(path, 0o600)
    return path


def relay_arguments(work_dir, password):
    """The host's options that name the test's relay and the credentials it is given."""
    return ["--relay", "turn:%s:%d" % (RELAY, RELAY_PORT), "--relay-credentials",
            credentials_file(work_dir, password)]


def end_the_game(host_desktop, host, joiner_desktop, joiner, window):
    """The joiner's player closes the window; the host's box is closed; both must end with 0."""
    joiner_desktop.request_close(window)
    box = wait_for(lambda: host_desktop.window_of(host, "^" + BOX_TITLE + "$"), 15)
    if not box:
        raise Failure("the host showed no box when the joining player left")
    host_desktop.xdotool("windowfocus", box)
    host_desktop.xdotool("key", "Return")
    statuses = exit_statuses((host, joiner), 10)
    if statuses != [0, 0]:
        raise Failure("the copies ended with %s, not [0, 0]" % statuses)


def game_row(bixo, network, work_dir, row, picture_path):
    name, joiner, relay, password, box, words, relay_said = row
    reaper = Reaper()
    desktops = []
    readers = []
    try:
        if relay == "up":
            network.start_relay()
        elif relay == "quota":
            network.start_relay(user_quota=1)
            holder = reaper.start(in_namespace(network.name("pj"), sys.executable, TURN_CLIENT,
                                               RELAY, RELAY_PORT, USER, PASSWORD),
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            if not first_line(holder).startswith("relayed"):
                raise Failure("the quota's own allocation was not given")
        counted_before = network.packets_from_the_carrier()
        host_desktop = Desktop(namespace=network.machine(*HOST), work_dir=work_dir)
        desktops.append(host_desktop)
        reader = ScreenReader(host_desktop)
        readers.append(reader)
        host_log = os.path.join(work_dir, "host.log")
        arguments = relay_arguments(work_dir, password)
        host, pressed = start_copy(host_desktop, bixo, arguments, True, "", PORT, host_log,
                                   relay_box=box)
        if not wait_for(lambda: host_desktop.window_of(host, "^Listening for client$"), 15):
            raise Failure("the host did not say it was listening")
        answered = None
        relayed = None
        if words is None:
            time.sleep(QUIET_WATCH_S)
            sent = network.packets_from_the_carrier() - counted_before
            if sent:
                raise Failure("with the box off the host sent %d packets to the relay" % sent)
        else:
            if relay_said and not wait_for(lambda: relay_said in network.log(), 10):
                raise Failure("coturn's log never said %r of the host's request" % relay_said)
            if words == THROUGH:
                relayed = re.findall(r"Local relay addr: ([\d.]+):(\d+)", network.log())[-1]
                words = THROUGH % (relayed[0], int(relayed[1]))
            if not wait_for(lambda: words in field_of(reader, host), FIELD_LINE_BOUND_S,
                            step=0.02):
                raise Failure("the host's field never said %r: it says %r; its log: %s"
                              % (words, field_of(reader, host), read(host_log)[-300:]))
            answered = time.monotonic() - pressed
        if words and words.startswith("Through the relay") and picture_path:
            waiting = host_desktop.window_of(host, "^Listening for client$")
            picture = host_desktop.settled_image(waiting)
            if picture is not None:
                os.makedirs(os.path.dirname(os.path.abspath(picture_path)), exist_ok=True)
                picture.crop((0, 0, FIELD_WIDTH, FIELD_HEIGHT)).save(picture_path)
        if joiner:
            joined, first_state, carried = play_through_the_relay(bixo, network, work_dir, host_desktop,
                                                         host, joiner, relayed, desktops,
                                                         reaper)
            if not wait_for(lambda: not network.live_allocations(), 5):
                raise Failure("after the game coturn still holds %s" % network.live_allocations())
            return ("%-44s answer %4.0f ms (the game's own log: %s ms); after the joiner's Ok "
                    "both captions %4.2f s, first STATE %4.2f s; to and from the joiner %.1f and "
                    "%.1f KB/s of the game's bytes, %.1f and %.1f KB/s on its wire; allocation "
                    "gone" % ((name, answered * 1000, allocated_in(host_log), joined,
                               first_state) + tuple(carried)))
        joined = lan_player_joins(bixo, network, work_dir, host_desktop, host, desktops)
        return "%-44s answer %s, a LAN player joined in %.2f s" % (
            name, "%4.0f ms" % (answered * 1000) if answered is not None else "   none",
            joined)
    finally:
        for reader in readers:
            reader.close()
        for desktop in desktops:
            desktop.close()
        reaper.stop_all()
        network.stop_relay()


def allocated_in(log):
    """How long the host's allocation took, as its bixo.reach log says."""
    found = re.search(r"relay allocated: \S+ port \d+ in (\d+) ms", read(log))
    return found.group(1) if found else "?"


def field_of(reader, host):
    """The host's waiting field as a screen reader reads it, its lines one after another."""
    return reader.description(host, "Listening for client") or ""


def play_through_the_relay(bixo, network, work_dir, host_desktop, host, joiner, relayed,
                           desktops, reaper):
    namespace = namespace_of(network, joiner)
    joiner_desktop = Desktop(namespace=namespace, work_dir=work_dir)
    desktops.append(joiner_desktop)
    capture = Capture(reaper, namespace, int(relayed[1]), os.path.join(work_dir, "join.pcap"))
    capture.wait_until_listening()
    client, pressed_at = start_copy(joiner_desktop, bixo, [], False, relayed[0], relayed[1],
                                    os.path.join(work_dir, "joiner.log"))
    pressed_wall = time.time() - (time.monotonic() - pressed_at)
    windows = captions(((host_desktop, host), (joiner_desktop, client)))
    if not windows:
        raise Failure("the captions never read %r through the relay" % CAPTION)
    joined = time.monotonic() - pressed_at

    def states():
        return [when for when, src, _dst, _seq, _flags, data in read_segments(capture.path)
                if src[1] == int(relayed[1]) and b"STATE" in data]

    # The game plays on until the first point is told to the joining player, and for a few
    # seconds at least, so that what it carries can be measured.
    playing_since = time.time()
    wire_before = network.wire_bytes(namespace)
    seen = wait_for(states, FIRST_STATE_BOUND_S, step=0.2)
    time.sleep(max(0, PLAY_SECONDS - (time.time() - playing_since)))
    played_until = time.time()
    wire = [(after - before) / (played_until - playing_since) / 1000
            for before, after in zip(wire_before, network.wire_bytes(namespace))]
    end_the_game(host_desktop, host, joiner_desktop, client, windows[1])
    segments = capture.finish()
    if not seen:
        raise Failure("no STATE reached the joining player through the relay")
    carried = [sum(len(data) for when, src, _dst, _seq, _flags, data in segments
                   if playing_since <= when <= played_until and (src[1] == int(relayed[1])) == in_)
               / (played_until - playing_since) / 1000 for in_ in (True, False)]
    return joined, seen[0] - pressed_wall, carried + wire


def captions(copies, timeout=10):
    """The game windows of the copies, once both read the game's caption; None after the time."""
    def both():
        windows = [desktop.window_of(copy, "^" + CAPTION + "$") for desktop, copy in copies]
        return windows if all(windows) else None
    return wait_for(both, timeout)


def lan_player_joins(bixo, network, work_dir, host_desktop, host, desktops):
    lan_desktop = Desktop(namespace=network.machine(*LAN_PLAYER), work_dir=work_dir)
    desktops.append(lan_desktop)
    client, pressed = start_copy(lan_desktop, bixo, [], False, HOST_LAN_ADDRESS, PORT,
                                 os.path.join(work_dir, "lan.log"))
    windows = captions(((host_desktop, host), (lan_desktop, client)))
    if not windows:
        raise Failure("the LAN player could not join the host")
    joined = time.monotonic() - pressed
    end_the_game(host_desktop, host, lan_desktop, client, windows[1])
    return joined


# What the relay games need besides root and network namespaces.
TOOLS = ("turnserver", "nft", "ip", "Xvfb", "xdotool", "tcpdump", "dbus-daemon")
FILES = ("/usr/libexec/at-spi-bus-launcher",)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bixo")
    parser.add_argument("--timeout", type=int, default=150)
    parser.add_argument("--picture", default=None,
                        help="where to keep the waiting field's picture; by default nowhere, or "
                        "in the folder that $%s names" % frame.PICTURES_VARIABLE)
    options = parser.parse_args()
    bixo = os.path.abspath(options.bixo)
    picture = frame.picture_path(options.picture, "waiting-relay.png")

    def play(games):
        work_dir = games.work_dir
        network = RelayNetwork("br%d" % (os.getpid() % 100000), work_dir)
        games.keep(network.take_down)
        network.build()
        games.check("packaged file", lambda: packaged_file_refused(network, work_dir), Failure)
        games.check("relay alone", lambda: relay_alone(network), Failure)
        for row in ROWS:
            games.check(row[0], lambda: game_row(bixo, network, work_dir, row, picture), Failure)

    return frame.run_games("the relay games", frame.lacking(tools=TOOLS, files=FILES),
                           options.timeout, "bixo-relay-", play, (NetworkError,))


if __name__ == "__main__":
    sys.exit(main())
