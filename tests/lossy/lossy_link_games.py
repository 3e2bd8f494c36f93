#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Whole games of Bixo between two hosts joined by a slow, jittery, lossy link, checked end to end.

The script builds a small network of its own out of network namespaces: a server host and a
client host, each joined to a bridge in a middle namespace through a vde_switch hub and a
wirefilter that delays both directions of its link, and an nftables rule on the middle bridge
that drops a share of the packets at random. The two hosts' round trip is about 80 ms, give or
take 20 ms, and 2 % of the packets are lost on the way, in each direction. On each host run its
own Xvfb and a real copy of the game, filled in through the setup window with xdotool as a person
would: the server hosts as "Ann", the client joins as "Bob". After 30 s of play (the pointers
stay still, so points come as the paddles miss) the server's player closes the window.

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
wirefilter (vde-wirefilter), Xvfb (xvfb), xdotool, python3-xlib, sysctl (procps) and mount;
it installs nothing. Every namespace, device, process and file it makes is removed again, also
when it fails or is interrupted, and the whole run stops by itself after --timeout seconds.

Usage: /usr/bin/python3 lossy_link_games.py PATH_TO_BIXO [--games 10] [--parallel 5]
           [--play-seconds 30] [--timeout 290] [--keep DIR]

--parallel 5 plays the ten games in two rounds, in about a minute and a half on two cores;
--keep DIR keeps what each failed game left (captures, pictures of the boxes and scoreboards).
"""

import argparse
import os
import queue
import re
import secrets
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

from Xlib import X, display
from Xlib.error import XError
from Xlib.support import unix_connect

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from game_windows import GameWindows  # noqa: E402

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

TOOLS = ["ip", "ping", "nft", "tcpdump", "vde_switch", "wirefilter", "Xvfb", "xdotool", "sysctl",
         "mount"]


class Stopped(Exception):
    """The run was interrupted or ran out of time; everything it made is being taken down."""


class GameFailure(Exception):
    """A game could not go on; the text says what was seen."""


# Everything the run made, so that it can all be taken down whatever happens. Each thing is
# kept under the game that made it, so that a game can take its own down when it ends.
class Leftovers:
    KINDS = ("processes", "daemons", "taps", "namespaces", "dirs")

    def __init__(self):
        self.lock = threading.Lock()
        self.scope = threading.local()  # the game that the current thread plays
        self.things = {kind: [] for kind in self.KINDS}  # (scope, thing) in the order made
        self.stopping = threading.Event()

    def add(self, kind, thing):
        with self.lock:
            self.things[kind].append((getattr(self.scope, "name", None), thing))
        if self.stopping.is_set():
            raise Stopped()
        return thing

    def add_process(self, process):
        return self.add("processes", process)

    def add_daemon(self, pid, marker):
        """A process that put itself in the background, known by its id and a word that its
        command line holds, so that an id taken over by another process is left alone."""
        return self.add("daemons", (pid, marker))

    def add_tap(self, namespace, device):
        return self.add("taps", (namespace, device))

    def add_namespace(self, name):
        return self.add("namespaces", name)

    def add_dir(self, path):
        return self.add("dirs", path)

    def clean_up(self, scope=None):
        """Takes down what the game scope made, or everything when scope is None."""
        taken = {}
        with self.lock:
            for kind in self.KINDS:
                mine = [thing for owner, thing in self.things[kind]
                        if scope is None or owner == scope]
                self.things[kind] = [(owner, thing) for owner, thing in self.things[kind]
                                     if not (scope is None or owner == scope)]
                taken[kind] = mine
        stop_all(taken["processes"], taken["daemons"])
        for namespace, device in taken["taps"]:
            subprocess.run(["ip", "-n", namespace, "tuntap", "del", "dev", device, "mode", "tap"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for name in reversed(taken["namespaces"]):
            subprocess.run(["ip", "netns", "del", name], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        for path in taken["dirs"]:
            shutil.rmtree(path, ignore_errors=True)


LEFTOVERS = Leftovers()


def is_daemon(pid, marker):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as command:
            return marker.encode() in command.read()
    except (FileNotFoundError, ProcessLookupError):
        return False


def stop_all(processes, daemons, grace=3):
    """Ends processes that this run started, by their ids: a polite signal to all at once, then,
    for those still there after the grace time, a kill."""
    def signal_all(how):
        for process in processes:
            if process.poll() is None:
                try:
                    process.send_signal(how)
                except ProcessLookupError:
                    pass
        for pid, marker in daemons:
            if is_daemon(pid, marker):
                try:
                    os.kill(pid, how)
                except ProcessLookupError:
                    pass

    def all_gone():
        return (all(process.poll() is not None for process in processes)
                and not any(is_daemon(pid, marker) for pid, marker in daemons))

    signal_all(signal.SIGTERM)
    deadline = time.monotonic() + grace
    while not all_gone() and time.monotonic() < deadline:
        time.sleep(0.05)
    if not all_gone():
        signal_all(signal.SIGKILL)
        for process in processes:
            process.wait()


def stop_process(process, grace=3):
    stop_all([process], [], grace)


def check_stop():
    if LEFTOVERS.stopping.is_set():
        raise Stopped()


def pause(seconds):
    if LEFTOVERS.stopping.wait(seconds):
        raise Stopped()


def wait_for(what, timeout, step=0.1):
    """Polls until what() gives something true, and gives that; None after the timeout."""
    deadline = time.monotonic() + timeout
    while True:
        check_stop()
        result = what()
        if result or time.monotonic() >= deadline:
            return result
        pause(step)


def run(*command, check=True):
    finished = subprocess.run([str(part) for part in command], capture_output=True, text=True,
                              timeout=30)
    if check and finished.returncode != 0:
        raise GameFailure("%s failed: %s" % (" ".join(map(str, command)),
                                             finished.stderr.strip()))
    return finished


def in_namespace(namespace, *command):
    return ["ip", "netns", "exec", namespace] + [str(part) for part in command]


# The network: a server host and a client host, each linked to the middle namespace's bridge
# through a delaying wirefilter, with random drops on that bridge.
class Network:
    def __init__(self, run_id, number, work_dir):
        self.middle = "bxl%s-%d-mid" % (run_id, number)
        self.server = "bxl%s-%d-srv" % (run_id, number)
        self.client = "bxl%s-%d-cli" % (run_id, number)
        self.server_address = "10.123.%d.1" % number
        self.client_address = "10.123.%d.2" % number
        self.work_dir = work_dir

    def build(self):
        for name in (self.middle, self.server, self.client):
            run("ip", "netns", "add", name)
            LEFTOVERS.add_namespace(name)
            run("ip", "-n", name, "link", "set", "lo", "up")
            # No IPv6 chatter: the only traffic on the link is the game's and the ping's.
            run(*in_namespace(name, "sysctl", "-q", "-w", "net.ipv6.conf.all.disable_ipv6=1"))
            run(*in_namespace(name, "sysctl", "-q", "-w", "net.ipv6.conf.default.disable_ipv6=1"))
        run("ip", "-n", self.middle, "link", "add", "br0", "type", "bridge")
        run("ip", "-n", self.middle, "link", "set", "br0", "up")
        for side, host, address in (("s", self.server, self.server_address),
                                    ("c", self.client, self.client_address)):
            self.link_host(side, host, address)
        # Drops on the middle bridge only, where each frame between the hosts passes once.
        rules = ("table bridge lossy {\n"
                 " chain forward {\n"
                 "  type filter hook forward priority 0; policy accept;\n"
                 "  iifname { \"tbs\", \"tbc\" } ether type ip numgen random mod 100 < %d"
                 " counter drop\n"
                 " }\n"
                 "}\n" % LOSS_PERCENT)
        rules_file = os.path.join(self.work_dir, "lossy.nft")
        with open(rules_file, "w") as out:
            out.write(rules)
        run(*in_namespace(self.middle, "nft", "-f", rules_file))

    def link_host(self, side, host, address):
        mid = self.middle
        host_bridge, near_tap, far_tap = "bl" + side, "ta" + side, "tb" + side
        run("ip", "-n", mid, "link", "add", "v" + side, "type", "veth", "peer", "name", "eth0",
            "netns", host)
        run("ip", "-n", mid, "link", "add", host_bridge, "type", "bridge")
        for tap in (near_tap, far_tap):
            run("ip", "-n", mid, "tuntap", "add", "dev", tap, "mode", "tap")
            LEFTOVERS.add_tap(mid, tap)
        run("ip", "-n", mid, "link", "set", "v" + side, "master", host_bridge)
        run("ip", "-n", mid, "link", "set", near_tap, "master", host_bridge)
        run("ip", "-n", mid, "link", "set", far_tap, "master", "br0")
        for device in ("v" + side, host_bridge, near_tap, far_tap):
            run("ip", "-n", mid, "link", "set", device, "up")
        run("ip", "-n", host, "addr", "add", address + "/24", "dev", "eth0")
        run("ip", "-n", host, "link", "set", "eth0", "up")

        # The hub takes the near tap; the wirefilter joins the hub to the far tap.
        sock_dir = os.path.join(self.work_dir, "vde-" + side)
        pid_file = sock_dir + ".pid"
        with open(os.path.join(self.work_dir, "vde-%s.log" % side), "w") as log:
            subprocess.run(in_namespace(mid, "vde_switch", "--daemon", "--hub", "--tap", near_tap,
                                        "--sock", sock_dir, "--pidfile", pid_file),
                           stdin=subprocess.DEVNULL, stdout=log, stderr=log, timeout=30)
        pid_text = wait_for(lambda: os.path.exists(pid_file) and open(pid_file).read().strip(), 5)
        if not pid_text:
            raise GameFailure("vde_switch did not start for the %s link" % host)
        LEFTOVERS.add_daemon(int(pid_text), sock_dir)
        if not wait_for(lambda: os.path.exists(os.path.join(sock_dir, "ctl")), 5):
            raise GameFailure("vde_switch made no socket for the %s link" % host)
        # The wirefilter's console stays on a pipe that is never written and never closed.
        log = open(os.path.join(self.work_dir, "wirefilter-%s.log" % side), "w")
        LEFTOVERS.add_process(subprocess.Popen(
            in_namespace(mid, "wirefilter", "-v", sock_dir + ":tap://" + far_tap, "-d", HOP_DELAY),
            stdin=subprocess.PIPE, stdout=log, stderr=log, start_new_session=True))
        log.close()

    def dropped_packets(self):
        listing = run(*in_namespace(self.middle, "nft", "list", "table", "bridge", "lossy"),
                      check=False).stdout
        found = re.search(r"counter packets (\d+)", listing)
        return int(found.group(1)) if found else None

    def wait_until_linked(self):
        """The link takes a moment to carry packets: the first ping that comes back says so."""
        def answered():
            return run(*in_namespace(self.client, "ping", "-n", "-c", "1", "-W", "1",
                                     self.server_address), check=False).returncode == 0
        if not wait_for(answered, 15, step=0.2):
            raise GameFailure("the client host cannot reach the server host")

    def round_trip(self, count, interval):
        """Pings the server host from the client host; gives (min, avg, max, mdev, loss %)."""
        output = subprocess.run(
            in_namespace(self.client, "ping", "-n", "-q", "-c", count, "-i", interval,
                         self.server_address),
            capture_output=True, text=True, timeout=count * interval + 30).stdout
        times = re.search(r"= ([\d.]+)/([\d.]+)/([\d.]+)/([\d.]+) ms", output)
        loss = re.search(r"([\d.]+)% packet loss", output)
        if not times or not loss:
            raise GameFailure("ping gave no round trip: " + output.strip())
        return tuple(float(value) for value in times.groups()) + (float(loss.group(1)),)


# A desktop of its own on a host: Xvfb started inside the host's namespace. Its programs reach it
# through the abstract socket of that namespace; the socket file goes to a folder of this run
# instead of /tmp/.X11-unix, where other X servers on the machine keep theirs, and this script
# talks to the server through that file.
class Desktop(GameWindows):
    def __init__(self, namespace, work_dir):
        self.namespace = namespace
        socket_dir = tempfile.mkdtemp(prefix="x11-", dir=work_dir)
        os.chmod(socket_dir, 0o1777)
        read_end, write_end = os.pipe()
        self.server = LEFTOVERS.add_process(subprocess.Popen(
            in_namespace(namespace, "sh", "-c",
                         'mkdir -p /tmp/.X11-unix && mount --bind "$0" /tmp/.X11-unix'
                         ' && exec Xvfb "$@"', socket_dir,
                         "-displayfd", write_end, "-screen", "0", "1024x768x24",
                         "-nolisten", "tcp"),
            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL))
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            raise GameFailure("Xvfb did not start in " + namespace)
        self.name = ":" + number
        self.runtime_dir = tempfile.mkdtemp(prefix="xdg-", dir=work_dir)
        os.chmod(self.runtime_dir, 0o700)
        self.env = dict(os.environ, DISPLAY=self.name, XDG_RUNTIME_DIR=self.runtime_dir)
        for name in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY"):
            self.env.pop(name, None)
        self.x = connect_display(self.name, os.path.join(socket_dir, "X" + number))

    def close(self):
        try:
            self.x.close()
        except Exception:
            pass
        stop_process(self.server)

    def start_bixo(self, bixo):
        process = LEFTOVERS.add_process(subprocess.Popen(
            in_namespace(self.namespace, bixo), env=self.env, stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT))
        # Read what it prints as it goes, so that a full pipe never holds it up.
        process.output = []
        threading.Thread(target=lambda: process.output.extend(process.stdout), daemon=True).start()
        return process

    def run_xdotool(self, *args):
        return subprocess.run(in_namespace(self.namespace, "xdotool", *args), env=self.env,
                              capture_output=True, text=True, timeout=30).stdout

    def image(self, window, left, top, width, height):
        """The window's pixels in the rectangle as rows of (red, green, blue); None once gone."""
        try:
            picture = self.x.create_resource_object("window", window).get_image(
                left, top, width, height, X.ZPixmap, 0xFFFFFFFF)
        except XError:
            return None
        stride = len(picture.data) // height
        return [[tuple(picture.data[y * stride + x * 4 + 2 - c] for c in range(3))
                 for x in range(width)] for y in range(height)]

    def size_of(self, window):
        try:
            geometry = self.x.create_resource_object("window", window).get_geometry()
        except XError:
            return None
        return geometry.width, geometry.height


_connect_lock = threading.Lock()
_connect_path = None
_plain_get_socket = unix_connect.get_socket


def _get_socket(dname, protocol, host, dno):
    if _connect_path is None:
        return _plain_get_socket(dname, protocol, host, dno)
    connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    connection.connect(_connect_path)
    return connection


unix_connect.get_socket = _get_socket


def connect_display(name, socket_path):
    """A python-xlib connection to the X server whose socket file is at socket_path."""
    global _connect_path
    with _connect_lock:
        _connect_path = socket_path
        try:
            return display.Display(name)
        finally:
            _connect_path = None


def darkest(images):
    """Pixel by pixel the darkest of the images: the ball only ever adds white over the labels,
    so where it crossed in one picture another shows what lies beneath."""
    return [[min(pixels) for pixels in zip(*rows)] for rows in zip(*images)]


def write_png(path, rows):
    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\0" + bytes(v for pixel in row for v in pixel) for row in rows)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n"
                  + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                  + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


# Packet captures inside each host, and the TCP streams rebuilt from them.
class Capture:
    def __init__(self, namespace, path):
        self.path = path
        self.process = LEFTOVERS.add_process(subprocess.Popen(
            in_namespace(namespace, "tcpdump", "-i", "eth0", "-n", "-U", "--immediate-mode",
                         "-s", "0", "-w", path, "tcp", "port", PORT),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE))

    def wait_until_listening(self):
        # tcpdump says "listening on eth0" once its capture is open.
        line = self.process.stderr.readline()
        if b"listening" not in line:
            raise GameFailure("tcpdump did not start: " + line.decode(errors="replace"))
        threading.Thread(target=self.process.stderr.read, daemon=True).start()

    def finish(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                stop_process(self.process)
        return read_pcap(self.path)


def read_pcap(path):
    """The TCP segments of an Ethernet capture: (time, source, destination, seq, flags, data)."""
    segments = []
    with open(path, "rb") as capture:
        content = capture.read()
    if len(content) < 24:
        return segments
    magic = content[:4]
    if magic in (b"\xd4\xc3\xb2\xa1", b"\x4d\x3c\xb2\xa1"):
        order = "<"
    elif magic in (b"\xa1\xb2\xc3\xd4", b"\xa1\xb2\x3c\x4d"):
        order = ">"
    else:
        raise GameFailure("not a capture: " + path)
    fraction = 1e-9 if magic in (b"\x4d\x3c\xb2\xa1", b"\xa1\xb2\x3c\x4d") else 1e-6
    link_type = struct.unpack(order + "I", content[20:24])[0]
    if link_type != 1:
        raise GameFailure("capture of link type %d, not Ethernet" % link_type)
    offset = 24
    while offset + 16 <= len(content):
        seconds, part, captured, _ = struct.unpack(order + "IIII", content[offset:offset + 16])
        frame = content[offset + 16:offset + 16 + captured]
        offset += 16 + captured
        if len(frame) < 14 + 20 or frame[12:14] != b"\x08\x00":
            continue
        ip = frame[14:]
        header_length = (ip[0] & 0x0F) * 4
        total_length = struct.unpack(">H", ip[2:4])[0]
        if ip[9] != 6:
            continue
        tcp = ip[header_length:total_length]
        source_port, destination_port, seq = struct.unpack(">HHI", tcp[:8])
        data_offset = (tcp[12] >> 4) * 4
        flags = tcp[13]
        segments.append((seconds + part * fraction,
                         (ip[12:16], source_port), (ip[16:20], destination_port),
                         seq, flags, tcp[data_offset:]))
    return segments


SYN, FIN, RST = 0x02, 0x01, 0x04


class Stream:
    """One direction of a TCP connection as the receiving program gets it: the bytes in order
    from the first, up to the first byte that never came."""

    def __init__(self, segments, source, destination):
        self.data = b""
        self.flags = 0
        self.growth = []  # (time, length of the stream once it had grown to it)
        start = None
        pending = {}
        for when, src, dst, seq, flags, payload in segments:
            if src != source or dst != destination:
                continue
            self.flags |= flags
            if flags & SYN:
                start = (seq + 1) & 0xFFFFFFFF
                continue
            if start is None or not payload:
                continue
            at = (seq - start) & 0xFFFFFFFF
            if at + len(payload) <= len(self.data) or at > 1 << 30:
                continue  # a repeat of what is already in order
            pending[at] = max(pending.get(at, b""), payload, key=len)
            while True:
                for stale in [at for at, piece in pending.items()
                              if at + len(piece) <= len(self.data)]:
                    del pending[stale]
                ready = [at for at in pending if at <= len(self.data)]
                if not ready:
                    break
                piece = pending.pop(ready[0])
                self.data += piece[len(self.data) - ready[0]:]
                self.growth.append((when, len(self.data)))

    def time_of(self, position):
        """When the byte at position first was in order, or None if it never was."""
        for when, length in self.growth:
            if length > position:
                return when
        return None

    def states(self):
        return [match.group(1).decode() for match in STATE_PATTERN.finditer(self.data)]

    def last_state_time(self):
        ends = [match.end() for match in STATE_PATTERN.finditer(self.data)]
        return self.time_of(ends[-1] - 1) if ends else None

    def ball_places(self):
        """Where the last MOVE messages before END put the ball: (left, top)."""
        end = self.data.find(b"END_#_")
        before = self.data if end < 0 else self.data[:end]
        return [(int(match.group(2)), int(match.group(1)))
                for match in MOVE_PATTERN.finditer(before)][-3:]


def connection_ends(segments):
    """The server's and the client's address pairs of the game's connection."""
    for _, src, dst, _, flags, _ in segments:
        if flags & SYN and not flags & 0x10 and dst[1] == PORT:
            return dst, src
    return None


def same_outside(first, second, masks):
    """Whether two equal-sized pictures agree everywhere outside the masked rectangles."""
    for y, (row_a, row_b) in enumerate(zip(first, second)):
        for x, (a, b) in enumerate(zip(row_a, row_b)):
            if a != b and not any(l <= x < r and t <= y < bottom for l, t, r, bottom in masks):
                return False
    return True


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


# The boxes that a client shows when the server leaves and when the link breaks, as they look
# over plain loopback in a namespace of its own.
def reference_boxes(bixo, run_id, work_dir):
    namespace = "bxl%s-ref" % run_id
    run("ip", "netns", "add", namespace)
    LEFTOVERS.add_namespace(namespace)
    run("ip", "-n", namespace, "link", "set", "lo", "up")
    boxes = {}
    results = {}

    def one(kind, port):
        desktop = Desktop(namespace, work_dir)
        try:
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
                stop_process(server)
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
            for process in (server, client):
                stop_process(process)
        except Exception as problem:  # told to the caller below
            results[kind + " problem"] = problem
        finally:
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
    work_dir = LEFTOVERS.add_dir(tempfile.mkdtemp(prefix="bixo-lossy-%d-" % number))
    desktops = []
    try:
        network = Network(run_id, number, work_dir)
        network.build()
        network.wait_until_linked()
        server_desktop = Desktop(network.server, work_dir)
        desktops.append(server_desktop)
        client_desktop = Desktop(network.client, work_dir)
        desktops.append(client_desktop)
        server_capture = Capture(network.server, os.path.join(work_dir, "server.pcap"))
        client_capture = Capture(network.client, os.path.join(work_dir, "client.pcap"))
        server_capture.wait_until_listening()
        client_capture.wait_until_listening()
        try:
            run_game(bixo, network, server_desktop, client_desktop, play_seconds, boxes,
                     measure_round_trip, result)
        except GameFailure as failure:
            result.problems.append(str(failure))
        check_streams(server_capture.finish(), client_capture.finish(), network, result)
        result.dropped = network.dropped_packets()
        if result.dropped == 0:
            result.problems.append("the link dropped no packet, so it was not lossy")
    except GameFailure as failure:
        result.problems.append(str(failure))
    finally:
        for desktop in desktops:
            desktop.close()
        if keep_dir and not result.passed:
            target = os.path.join(keep_dir, "game-%d" % number)
            shutil.copytree(work_dir, target, dirs_exist_ok=True,
                            ignore=shutil.ignore_patterns("vde-?", "xdg-*", "x11-*"))
        LEFTOVERS.clean_up(number)
    return result


def said_by(process):
    """What a copy of the game printed and how it ended, for a failure's text."""
    status = process.poll()
    text = b"".join(process.output).decode(errors="replace").strip()
    return "%s%s" % ("" if status is None else " (it ended with status %d)" % status,
                     "; it said: " + text.replace("\n", " / ") if text else "")


def start_copy(desktop, bixo, role, host, port):
    """Starts a copy of the game and fills in its setup window for the role, "server" or
    "client"; a server is waited for until it says that it listens."""
    process = desktop.start_bixo(bixo)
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
            except (GameFailure, subprocess.SubprocessError) as problem:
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
        write_png(os.path.join(network.work_dir, "client-box.png"), box_picture)
    result.client_scoreboard = client_desktop.image(client_window, *SCORE_AREA)
    if result.client_scoreboard is None:
        result.problems.append("the client's scoreboard could not be seen")
    else:
        write_png(os.path.join(network.work_dir, "client-scores.png"), result.client_scoreboard)
        whole = client_desktop.image(client_window, 0, 0, FIELD_WIDTH, FIELD_HEIGHT)
        if whole:
            write_png(os.path.join(network.work_dir, "client-window.png"), whole)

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
    ends = connection_ends(server_segments)
    if not ends:
        result.problems.append("the server's capture holds no connection")
        return
    server_end, client_end = ends
    sent = Stream(server_segments, server_end, client_end)
    received = Stream(client_segments, server_end, client_end)
    sent_states, received_states = sent.states(), received.states()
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
    last_state_at = sent.last_state_time()
    if last_state_at is not None:
        since = max(since, last_state_at + 0.05)
    final_looks = [picture for when, picture in result.server_looks if when >= since]
    if not final_looks:
        result.notes.append("the server's last score stood too briefly to be seen")
        return
    server_board = darkest(final_looks)
    write_png(os.path.join(network.work_dir, "server-scores.png"), server_board)
    if not same_outside(server_board, result.client_scoreboard,
                        ball_masks(received.ball_places())):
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
    reference_dir = LEFTOVERS.add_dir(tempfile.mkdtemp(prefix="bixo-lossy-ref-"))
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
    except GameFailure as failure:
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
