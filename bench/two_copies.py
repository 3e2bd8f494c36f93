# SPDX-License-Identifier: MIT
"""Plays two real copies of the game as players run them, and beside them in the same rounds the
floor loop (the least a copy must do at each tick) and the busy reference loop, and measures what
each side costs: per tick its system calls, wake-ups, context switches, migrations, processor time
and user instructions, and the game's over the floor's; per second its processor time and the
pace of its ticks; then the game's memory, pointer-to-peer-screen latency and start-up time. It
measures; it passes or fails nothing unless --check asks it to compare the figures with the goals.

Each copy runs on its own Xvfb; the client reaches the server through a relay on loopback that
takes each MOVE's arrival time from the kernel (SO_TIMESTAMPNS), so the pace is the one that the
other side sees. Each pointer is moved at 125 Hz through XTest along the ball that its window
shows.

With --wayland gl,pixman the game is played again in each condition for each renderer named, each
copy on a headless weston of its own through Qt's Wayland platform, its setup window filled in
through AT-SPI; weston's headless backend has no pointer that another program can move, so its
pointers stay parked.

Usage: two_copies.py BIXO REFERENCE_LOOP FLOOR_LOOP [--quick] [--check] [--seconds S]
                     [--minutes M] [--rounds R] [--conditions parked,moving,busy] [--also BIXO]
                     [--wayland gl,pixman]
                     [--callgrind-seconds S] [--latency-samples N]
                     [--only play,instructions,latency,memory,startup,profile] [--out FILE]
       two_copies.py relay LISTEN_PORT TARGET_PORT LOG_FILE   (used by the benchmark itself)
"""

import argparse
import json
import os
import random
import selectors
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

# The players' way with the game's windows, shared with the tests that play the game.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from gametools.desktop import Desktop  # noqa: E402
from gametools.ports import free_port  # noqa: E402
from gametools.processes import Reaper  # noqa: E402
from gametools.wayland_desktop import WaylandDesktop  # noqa: E402
from gametools.waiting import wait_for  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tick_counts  # noqa: E402
from tick_counts import overlaps  # noqa: E402

FIELD_HEIGHT = 213
CLIENT_PADDLE_COLUMN = 304  # inside the client's paddle, which spans x 300 to 308
PADDLE_HEIGHT = 57
TICK_MS = 6.0
POINT_PAUSE_NS = 500_000_000
# A pause is taken to last a little longer than 500 ms, so that the tick that ends it is left out.
PAUSE_SLACK_NS = 20_000_000
POINTER_HZ = 125
# With --pointer-every-tick: faster than the tick, and a pixel up or down at every move as well.
EVERY_TICK_POINTER_HZ = 250
pointer_every_tick = False
SAMPLE_S = tick_counts.STEP_MS / 1000.0
# Linux's SO_TIMESTAMPNS; Python's socket module does not name it.
SO_TIMESTAMPNS = 35
MOVE_MARK = b"MOVE_#_"
STATE_MARK = b"STATE_#_"

CONDITIONS = {"parked": "pointer parked", "moving": "pointer moving",
              "busy": "pointer moving, every core busy"}

# The programs that are played side by side, as (label, kind); the kinds' windows are told apart by
# their titles.
WINDOW_TITLES = {"reference": "Reference", "floor": "Floor"}
# The game played on Wayland is labelled by weston's renderer; its rows are judged by no goal.
WAYLAND_LABELS = {"wl-gl": "gl", "wl-pixman": "pixman"}

GOALS = {
    "syscalls_per_tick_max": 8.0,
    "main_wakeups_per_tick_max": 1.05,
    "all_wakeups_per_tick_max": 1.1,
    "migrations_per_tick_max": 0.1,
    "instructions_per_tick_max": 30_000,
    "cpu_vs_floor_max": 2.0,
    "cpu_vs_floor_rounds_min": 5,
    "ticks_per_second": 1000.0 / TICK_MS,
    "ticks_per_second_tolerance": 0.003,
    "median_ms": 6.00,
    "median_tolerance_ms": 0.02,
    "p99_ms_max": 6.3,
    "latency_margin_ms": 1.0,
    "memory_growth_kib_max": 1024,
    "startup_ms_max": 60.0,
    # A steady tick allocates nothing beyond what the floor does in the same round: libxcb
    # allocates each event that it reads, the pointer's motions included, and that is the
    # pointer's, not the tick's. Beyond that, room for a rare allocation that is no tick's, such as
    # a log line or Qt's own bookkeeping once every few seconds: at most one in 100 ticks.
    "allocs_over_floor_per_tick_max": 0.01,
}
# The conditions in which the per-tick goals hold: a quiet machine, the pointer still or moving.
COUNTED_CONDITIONS = ("parked", "moving")


# ---- processes -------------------------------------------------------------------------------

# Every process that the benchmark starts, each in a session of its own so that it and its
# children are stopped as one.
REAPER = Reaper(grace=5)
SESSION = dict(start_new_session=True)


# ---- the relay -------------------------------------------------------------------------------

def run_relay(listen_port, target_port, log_path):
    """Forwards one connection both ways and notes, from the kernel's receive time stamps, when
    each MOVE and STATE arrived. Writes its log when told to stop or when the link ends."""
    moves = {"client": [], "server": []}
    states = []
    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(True))
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", listen_port))
    listener.listen(1)
    print("ready", flush=True)
    client, _ = listener.accept()
    listener.close()
    server = socket.create_connection(("127.0.0.1", target_port))
    peers = {client: ("client", server), server: ("server", client)}
    tails = {client: b"", server: b""}
    selector = selectors.DefaultSelector()
    for end in (client, server):
        end.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
        end.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        selector.register(end, selectors.EVENT_READ)
    try:
        while not stopping:
            for key, _ in selector.select(timeout=0.2):
                end = key.fileobj
                sender, other = peers[end]
                data, ancillary, _, _ = end.recvmsg(65536, socket.CMSG_SPACE(16))
                if not data:
                    return
                other.sendall(data)
                stamp = time.time_ns()
                for level, kind, value in ancillary:
                    if level == socket.SOL_SOCKET and kind == SO_TIMESTAMPNS:
                        seconds, nanoseconds = struct.unpack("qq", value[:16])
                        stamp = seconds * 1_000_000_000 + nanoseconds
                # A mark that began in the previous read arrived with this one.
                seen = tails[end] + data
                for mark, times in ((MOVE_MARK, moves[sender]), (STATE_MARK, states)):
                    at = seen.find(mark)
                    while at >= 0:
                        if at + len(mark) > len(tails[end]):
                            times.append(stamp)
                        at = seen.find(mark, at + 1)
                tails[end] = seen[-(len(STATE_MARK) - 1):]
    except (ConnectionError, OSError):
        pass
    finally:
        with open(log_path, "w") as log:
            json.dump({"moves": moves, "states": states}, log)


# ---- desktops and windows --------------------------------------------------------------------

SCREEN = "640x480x24"


def qt_scale():
    """Device pixels per pixel of the Qt programs' windows, as --scale set it."""
    return int(os.environ.get("QT_SCALE_FACTOR", "1"))


def open_desktop():
    return Desktop(screen=SCREEN, reaper=REAPER)


def field_origin(x, window):
    """Where the window's client area lies on the root window."""
    target = x.create_resource_object("window", window)
    at = target.translate_coords(x.screen().root, 0, 0)
    return -at.x, -at.y


class Pair:
    """Two copies of one program, server and client, each on its own Xvfb, joined through the
    relay. Stops everything that it started when the block ends, however it ends."""

    def __init__(self, kind, program, server_prefix=(), wayland=None, counter=None):
        """kind is "game", "reference" or "floor"; program the path of its executable; wayland,
        a renderer of weston's, plays the game on weston instead of Xvfb; counter the allocation
        counter to load into both copies, if any."""
        self.kind, self.program, self.wayland = kind, program, wayland
        self.server_prefix = list(server_prefix)
        self.counter = counter
        self.log_path = tempfile.mktemp(prefix="bixo-relay-", suffix=".json")

    def __enter__(self):
        try:
            self._start_on_wayland() if self.wayland else self._start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _start(self):
        self.desktops = {"server": open_desktop(), "client": open_desktop()}
        server_port, relay_port = free_port(), free_port()
        patience = 60 if self.server_prefix else 10
        server_desk, client_desk = self.desktops["server"], self.desktops["client"]
        quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        server_env, client_env = (dict(desk.env, **preloaded(self.counter))
                                  for desk in (server_desk, client_desk))
        if self.kind == "game":
            # The copies run on this machine's network: they join no multicast group.
            self.server = server_desk.start(self.server_prefix + [self.program, "--no-lan"],
                                            env=server_env, **SESSION, **quiet)
            setup = wait_for(lambda: server_desk.window_of(self.server, "^Setup$"), patience)
            assert setup, "the server's setup window did not open"
            server_desk.fill_in_setup(setup, True, "", server_port, "Ann", scale=qt_scale())
            assert wait_for(lambda: server_desk.window_of(self.server, "^Listening for client$"),
                            patience), "the server did not listen"
        else:
            self.server = server_desk.start(self.server_prefix + [self.program, "server",
                                                                  server_port], env=server_env,
                                            **SESSION, **quiet)
            assert wait_for(lambda: server_desk.window_of(
                self.server, "^%s server$" % WINDOW_TITLES[self.kind]), patience), \
                "the %s server's window did not open" % self.kind
        self.relay = REAPER.start([sys.executable, os.path.abspath(__file__), "relay", relay_port,
                                   server_port, self.log_path], stdout=subprocess.PIPE, text=True,
                                  **SESSION)
        assert self.relay.stdout.readline().strip() == "ready", "the relay did not start"
        if self.kind == "game":
            self.client = client_desk.start([self.program, "--no-lan"], env=client_env, **SESSION,
                                            **quiet)
            setup = wait_for(lambda: client_desk.window_of(self.client, "^Setup$"), 10)
            assert setup, "the client's setup window did not open"
            client_desk.fill_in_setup(setup, False, "127.0.0.1", relay_port, "Bob",
                                   scale=qt_scale())
            title = "^Ann VS Bob$"
        else:
            self.client = client_desk.start([self.program, "client", relay_port], env=client_env,
                                            **SESSION, **quiet)
            title = None
        self.windows = {}
        for side, process in (("server", self.server), ("client", self.client)):
            pattern = title or ("^%s %s$" % (WINDOW_TITLES[self.kind], side))
            window = wait_for(lambda: self.desktops[side].window_of(process, pattern), patience)
            assert window, "the %s's game window did not open" % side
            self.windows[side] = window
        self.pids = {"server": self.server.pid, "client": self.client.pid}

    def _start_on_wayland(self):
        """The game's two copies each on a weston of its own, filled in through AT-SPI."""
        self.desktops = {side: WaylandDesktop(self.wayland, reaper=REAPER)
                         for side in ("server", "client")}
        server_port, relay_port = free_port(), free_port()
        patience = 60 if self.server_prefix else 20
        quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        server_desk, client_desk = self.desktops["server"], self.desktops["client"]
        # The copies run on this machine's network: they join no multicast group.
        self.server = server_desk.start(self.server_prefix + [self.program, "--no-lan"],
                                        **SESSION, **quiet)
        assert wait_for(lambda: server_desk.has_window(self.server, "Setup"), patience), \
            "the server's setup window did not open"
        assert server_desk.fill_in_setup(self.server, True, "", server_port, "Ann")
        listening = lambda: server_desk.has_window(self.server, "Listening for client")  # noqa
        assert wait_for(listening, patience), "the server did not listen"
        self.relay = REAPER.start([sys.executable, os.path.abspath(__file__), "relay", relay_port,
                                   server_port, self.log_path], stdout=subprocess.PIPE, text=True,
                                  **SESSION)
        assert self.relay.stdout.readline().strip() == "ready", "the relay did not start"
        self.client = client_desk.start([self.program, "--no-lan"], **SESSION, **quiet)
        assert wait_for(lambda: client_desk.has_window(self.client, "Setup"), patience), \
            "the client's setup window did not open"
        assert client_desk.fill_in_setup(self.client, False, "127.0.0.1", relay_port, "Bob")
        self.windows = {}
        for side, process in (("server", self.server), ("client", self.client)):
            shown = lambda: self.desktops[side].has_window(process, "Ann VS Bob")  # noqa
            assert wait_for(shown, patience), "the %s's game window did not open" % side
            self.windows[side] = "Ann VS Bob"
        self.pids = {"server": self.server.pid, "client": self.client.pid}

    def relay_log(self):
        """Stops the relay and gives the arrival times that it noted."""
        REAPER.stop(self.relay)
        with open(self.log_path) as log:
            return json.load(log)

    def __exit__(self, *_):
        for name in ("client", "server", "relay"):
            if hasattr(self, name):
                REAPER.stop(getattr(self, name))
        for desktop in getattr(self, "desktops", {}).values():
            desktop.close()
        for process in (getattr(self, name, None) for name in ("server", "client")):
            if process is not None and os.path.exists(alloc_counts_path(process.pid)):
                os.remove(alloc_counts_path(process.pid))
        if os.path.exists(self.log_path):
            os.remove(self.log_path)


# ---- the pointer -----------------------------------------------------------------------------

class Pointer(threading.Thread):
    """Moves one desktop's pointer over the field at 125 Hz, to the height of the ball as the
    window shows it, read from its pixels every fifth move (with --pointer-every-tick at 250 Hz,
    a pixel up or down from there at every move)."""

    def __init__(self, desktop_name, window, scale):
        """scale is the window's device pixels per pixel of the field."""
        super().__init__(daemon=True)
        from Xlib import display
        self.x = display.Display(desktop_name)
        self.window = window
        self.scale = scale
        self.origin = field_origin(self.x, window)
        self.finish = threading.Event()
        self.moves = 0
        self.ball_y = FIELD_HEIGHT // 2 * scale

    def find_ball(self):
        """Where the ball's middle row is, in the window's device pixels."""
        from Xlib import X
        # Columns 10 to 299 hold no paddle, rows 1 to 211 no frame; only the ball has a white run
        # seven pixels of the field long there.
        s = self.scale
        image = self.x.create_resource_object("window", self.window).get_image(
            10 * s, s, 290 * s, (FIELD_HEIGHT - 2) * s, X.ZPixmap, 0x00FFFFFF)
        stride = len(image.data) // ((FIELD_HEIGHT - 2) * s)
        at = image.data.find(b"\xff\xff\xff\x00" * (7 * s))
        if at >= 0:
            self.ball_y = s + at // stride + 5 * s

    def run(self):
        from Xlib import X
        from Xlib.ext import xtest
        period = 1.0 / (EVERY_TICK_POINTER_HZ if pointer_every_tick else POINTER_HZ)
        due = time.monotonic()
        while not self.finish.is_set():
            if self.moves % 5 == 0:
                self.find_ball()
            # One pixel to the side at every move, so that each one is a real motion.
            x = self.origin[0] + 150 * self.scale + self.moves % 2
            y = self.origin[1] + self.ball_y + (self.moves % 2 if pointer_every_tick else 0)
            xtest.fake_input(self.x, X.MotionNotify, x=x, y=y)
            self.x.flush()
            self.moves += 1
            due += period
            time.sleep(max(0.0, due - time.monotonic()))
        self.x.close()

    def halt(self):
        self.finish.set()
        self.join()


def park_pointer(desktop, window):
    """Puts the pointer over the middle of the field and leaves it there."""
    from Xlib import X
    from Xlib.ext import xtest
    origin = field_origin(desktop.x, window)
    xtest.fake_input(desktop.x, X.MotionNotify, x=origin[0] + 150, y=origin[1] + 100)
    desktop.x.sync()


# ---- reading /proc ---------------------------------------------------------------------------

def status_field(path, name):
    with open(path) as status:
        for line in status:
            if line.startswith(name + ":"):
                return int(line.split()[1])
    raise KeyError(name)


# ---- figures ---------------------------------------------------------------------------------

def pauses_of(states):
    return [(s, s + POINT_PAUSE_NS + PAUSE_SLACK_NS) for s in states]


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


def tick_gaps(times, span, pauses):
    """The intervals between MOVE arrivals within the span, in ms, those with a point left out."""
    inside = [t for t in times if span[0] <= t <= span[1]]
    return [(b - a) / 1e6 for a, b in zip(inside, inside[1:]) if not overlaps(a, b, pauses)]


def tick_figures(gaps):
    if not gaps:
        return {"ticks_per_second": 0.0}
    return {
        "ticks_per_second": len(gaps) / (sum(gaps) / 1000.0),
        "median_ms": statistics.median(gaps),
        "p99_ms": percentile(gaps, 0.99),
        "max_ms": max(gaps),
        "over_7ms_percent": 100.0 * sum(g > 7.0 for g in gaps) / len(gaps),
        "over_12ms_percent": 100.0 * sum(g > 12.0 for g in gaps) / len(gaps),
        "intervals": len(gaps),
    }


def usage_figures(samples, pauses):
    """Processor time, the X server's beside it and the main thread's wake-ups, per second of
    ticking."""
    seconds = cpu = xcpu = wakes = 0.0
    for before, after in zip(samples, samples[1:]):
        if overlaps(before["t"], after["t"], pauses):
            continue
        seconds += (after["t"] - before["t"]) / 1e9
        cpu += after["cpu_ns"] - before["cpu_ns"]
        xcpu += after["x_cpu_ns"] - before["x_cpu_ns"]
        wakes += after["main_wakeups"] - before["main_wakeups"]
    if seconds == 0:
        return {"counted_seconds": 0.0}
    return {"cpu_percent": 100.0 * cpu / 1e9 / seconds,
            "x_cpu_percent": 100.0 * xcpu / 1e9 / seconds,
            "wakeups_per_second": wakes / seconds, "counted_seconds": seconds}


# ---- counting allocations --------------------------------------------------------------------

def alloc_counter_of(args):
    """The allocation counter built beside the floor loop (bench/alloc_counter.c)."""
    path = os.path.join(os.path.dirname(os.path.abspath(args.floor)), "libbixo_alloc_counter.so")
    return path if os.path.exists(path) else None


def preloaded(counter):
    return {"LD_PRELOAD": counter} if counter else {}


def alloc_counts_path(pid):
    return "/dev/shm/bixo-allocs-%d" % pid


def alloc_sample(pid):
    """The allocations so far of all threads and of the main thread, read from the file that the
    counter keeps mapped in the process; nothing when the process runs without it."""
    try:
        with open(alloc_counts_path(pid), "rb") as counts:
            every, main = struct.unpack("=QQ", counts.read(16))
    except (OSError, struct.error):
        return {}
    return {"allocs": every, "main_allocs": main}


def allocs_per_tick(samples, moves, pauses):
    """Allocations per tick over the steps between samples that no pause overlaps, as the other
    per-tick figures are counted."""
    ticks = every = main = 0
    for before, after in zip(samples, samples[1:]):
        if "allocs" not in before or "allocs" not in after or overlaps(before["t"], after["t"],
                                                                        pauses):
            continue
        ticks += tick_counts.ticks_between(moves, before["t"], after["t"])
        every += after["allocs"] - before["allocs"]
        main += after["main_allocs"] - before["main_allocs"]
    if not ticks:
        return {}
    return {"allocs_per_tick": every / ticks, "main_allocs_per_tick": main / ticks}


def start_pointers(pair):
    # The floor draws with plain xcb, unscaled.
    scale = 1 if pair.kind == "floor" else qt_scale()
    pointers = [Pointer(pair.desktops[s].name, pair.windows[s], scale)
                for s in ("server", "client")]
    for pointer in pointers:
        pointer.start()
    return pointers


def play(label, kind, program, condition, args):
    """One program's two copies in one condition: parked, moving, or moving with every core busy.
    Samples /proc and runs perf on both sides over the same seconds."""
    stress = None
    with Pair(kind, program, wayland=WAYLAND_LABELS.get(label),
              counter=alloc_counter_of(args)) as pair:
        if condition == "busy":
            stress = REAPER.start(["stress-ng", "--cpu", str(os.cpu_count()), "--timeout",
                                   "%ds" % (args.seconds + 60), "--quiet"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **SESSION)
        pointers = []
        try:
            if pair.wayland:
                pass  # weston's headless backend has no pointer for the benchmark to move
            elif condition == "parked":
                for side in ("server", "client"):
                    park_pointer(pair.desktops[side], pair.windows[side])
            else:
                pointers = start_pointers(pair)
            time.sleep(1.0)  # the first ticks and the stress workers settle
            xservers = {side: pair.desktops[side].server.pid for side in pair.pids}
            samples = {side: [] for side in pair.pids}
            begin = time.time_ns()
            perfs = {side: tick_counts.PerfCounter(REAPER, pid, args.seconds)
                     for side, pid in pair.pids.items()}
            moves_before = [p.moves for p in pointers]
            end = begin + int(args.seconds * 1e9)
            while time.time_ns() < end:
                for side, pid in pair.pids.items():
                    sample = tick_counts.process_sample(pid)
                    sample["x_cpu_ns"] = tick_counts.process_sample(xservers[side])["cpu_ns"]
                    sample.update(alloc_sample(pid))
                    samples[side].append(sample)
                time.sleep(SAMPLE_S)
            rate = [(p.moves - m) / args.seconds for p, m in zip(pointers, moves_before)]
            peaks = {side: status_field("/proc/%d/status" % pid, "VmHWM")
                     for side, pid in pair.pids.items()}
            steps = {side: perf.steps(timeout=10) for side, perf in perfs.items()}
        finally:
            for pointer in pointers:
                pointer.halt()
            if stress:
                REAPER.stop(stress)
        log = pair.relay_log()
    pauses = pauses_of(log["states"])
    rows = []
    for side in ("server", "client"):
        row = {"program": label, "kind": kind, "condition": condition, "side": side,
               "points": len(log["states"]), "peak_rss_kib": peaks[side],
               "pointer_hz": rate[0 if side == "server" else 1] if rate else 0.0}
        row.update(usage_figures(samples[side], pauses))
        row.update(tick_counts.per_tick_from_samples(samples[side], log["moves"][side], pauses))
        row.update(tick_counts.per_tick_from_perf(steps[side], log["moves"][side], pauses))
        row.update(allocs_per_tick(samples[side], log["moves"][side], pauses))
        row["gaps_ms"] = tick_gaps(log["moves"][side], (begin, end), pauses)
        rows.append(row)
    return rows


# The figures of a round that the combined row gives as the median of the rounds.
MEDIAN_OF_ROUNDS = ("cpu_percent", "x_cpu_percent", "wakeups_per_second", "pointer_hz",
                    "cpu_us_per_tick", "main_wakeups_per_tick", "all_wakeups_per_tick",
                    "preempted_per_tick", "sched_migrations_per_tick", "syscalls_per_tick",
                    "context_switches_per_tick",
                    "migrations_per_tick", "allocs_per_tick", "main_allocs_per_tick")


def cpu_vs_floor_of_rounds(rounds):
    """Each game row's processor time per tick over the floor's in the same round, condition and
    side, as {(program, condition, side): [ratio of each round]}."""
    ratios = {}
    for played in rounds:
        floor = {(r["condition"], r["side"]): r.get("cpu_us_per_tick") for r in played
                 if r["kind"] == "floor"}
        for r in played:
            theirs = floor.get((r["condition"], r["side"]))
            ours = r.get("cpu_us_per_tick")
            if r["kind"] == "game" and ours is not None and theirs:
                ratios.setdefault((r["program"], r["condition"], r["side"]), []).append(
                    ours / theirs)
    return ratios


def combine_rounds(rounds):
    """One row for each program, condition and side out of the rounds that played them: the
    median round's figures, every round's processor time beside them, the game's processor time
    per tick over the floor's as the median of the rounds' ratios, and the pace over the
    intervals of all the rounds together."""
    combined = []
    ratios = cpu_vs_floor_of_rounds(rounds)
    for first in rounds[0]:
        key = (first["program"], first["condition"], first["side"])
        same = [row for played in rounds for row in played
                if (row["program"], row["condition"], row["side"]) == key]
        row = {name: first[name] for name in ("program", "kind", "condition", "side")}
        for name in MEDIAN_OF_ROUNDS:
            values = [r[name] for r in same if r.get(name) is not None]
            row[name] = statistics.median(values) if values else None
        row["cpu_percent_of_each_round"] = [r.get("cpu_percent") for r in same]
        row["cpu_us_per_tick_of_each_round"] = [r.get("cpu_us_per_tick") for r in same]
        if key in ratios:
            row["cpu_vs_floor_of_each_round"] = ratios[key]
            row["cpu_vs_floor"] = statistics.median(ratios[key])
        row["counted_seconds"] = sum(r.get("counted_seconds", 0.0) for r in same)
        row["points"] = sum(r["points"] for r in same)
        row["peak_rss_kib"] = max(r["peak_rss_kib"] for r in same)
        row.update(tick_figures([gap for r in same for gap in r["gaps_ms"]]))
        combined.append(row)
    return combined


def latency(args):
    """Jumps the client's pointer and times how long the server's window takes to show the
    client's paddle at the new place."""
    from Xlib import X
    from Xlib.ext import xtest
    samples = []
    with Pair("game", args.bixo) as pair:
        server_desktop = pair.desktops["server"]
        client_x = pair.desktops["client"].x
        window = pair.windows["server"]
        origin = field_origin(client_x, pair.windows["client"])
        park_pointer(pair.desktops["server"], window)
        time.sleep(0.5)
        for i in range(args.latency_samples):
            # Pointer heights 150 and 60 put the paddle's top at 122 and 32.
            pointer_y, top = (150, 122) if i % 2 == 0 else (60, 32)
            expected = list(range(top, top + PADDLE_HEIGHT))
            time.sleep(random.uniform(0.03, 0.06))  # lands anywhere between two ticks
            sent = time.time_ns()
            xtest.fake_input(client_x, X.MotionNotify, x=origin[0] + 150, y=origin[1] + pointer_y)
            client_x.flush()
            seen = None
            deadline = time.monotonic() + 2.0
            while time.monotonic() < deadline:
                if server_desktop.white_rows(window, CLIENT_PADDLE_COLUMN) == expected:
                    seen = time.time_ns()
                    break
            samples.append((sent, seen))
        log = pair.relay_log()
    pauses = pauses_of(log["states"])
    kept = [(seen - sent) / 1e6 for sent, seen in samples
            if seen is not None and not overlaps(sent, seen, pauses)]
    # The client draws the moved paddle at its next tick and sends it at the tick after; the
    # server places it at its next tick after the MOVE arrives and paints it at that tick.
    bound = 3 * TICK_MS
    figures = {"samples": len(samples), "kept": len(kept), "bound_ms": bound}
    if kept:
        figures.update(median_ms=statistics.median(kept), p99_ms=percentile(kept, 0.99),
                       max_ms=max(kept), min_ms=min(kept))
    return figures


def memory(args):
    """Plays with both pointers moving and notes each side's resident memory once a minute."""
    rss = {"server": [], "client": []}
    with Pair("game", args.bixo) as pair:
        pointers = start_pointers(pair)
        try:
            begin = time.monotonic()
            for minute in range(args.minutes + 1):
                time.sleep(max(0.0, begin + 60 * minute - time.monotonic()))
                for side, pid in pair.pids.items():
                    rss[side].append(status_field("/proc/%d/status" % pid, "VmRSS"))
                print("  minute %d: VmRSS server %d KiB, client %d KiB"
                      % (minute, rss["server"][-1], rss["client"][-1]), flush=True)
        finally:
            for pointer in pointers:
                pointer.halt()
    first = 1 if args.minutes >= 2 else 0
    return {"minutes": args.minutes, "vm_rss_kib": rss,
            "growth_kib": {side: values[-1] - values[first] for side, values in rss.items()},
            "compared_minutes": [first, args.minutes]}


def startup(args, runs=10):
    """Time from starting the program to the mapping of its setup window."""
    from Xlib import X
    import select
    times = []
    desktop = open_desktop()
    try:
        root = desktop.x.screen().root
        root.change_attributes(event_mask=X.SubstructureNotifyMask)
        desktop.x.sync()
        for _ in range(runs):
            while desktop.x.pending_events():
                desktop.x.next_event()
            began = time.monotonic()
            process = desktop.start([args.bixo, "--no-lan"], stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL, **SESSION)
            mapped = None
            while mapped is None and time.monotonic() < began + 10:
                if not desktop.x.pending_events():
                    select.select([desktop.x.fileno()], [], [], 0.5)
                    if not desktop.x.pending_events():
                        continue
                event = desktop.x.next_event()
                if event.type == X.MapNotify:
                    at = time.monotonic()
                    if event.window.get_wm_name() == "Setup":
                        mapped = at
            REAPER.stop(process)
            if mapped is not None:
                times.append((mapped - began) * 1000.0)
    finally:
        desktop.close()
    return {"runs": runs, "mapped": len(times), "times_ms": times,
            "median_ms": statistics.median(times) if times else None}


def profile(args):
    """Plays under callgrind on the server with both pointers moving, counting from the start of
    play, then closes the server's window so that callgrind writes its figures; gives the path of
    the callgrind file."""
    out = os.path.abspath(os.path.join(os.path.dirname(args.out), "callgrind.out.server"))
    with Pair("game", args.bixo,
              server_prefix=["valgrind", "--tool=callgrind", "--instr-atstart=no",
                             "--callgrind-out-file=" + out]) as pair:
        # Only the play is counted, not the start-up and the setup window.
        subprocess.run(["callgrind_control", "--instr=on", str(pair.server.pid)], check=True,
                       stdout=subprocess.DEVNULL)
        pointers = start_pointers(pair)
        try:
            time.sleep(args.seconds)
        finally:
            for pointer in pointers:
                pointer.halt()
        pair.desktops["server"].request_close(pair.windows["server"])
        pair.server.wait(timeout=60)
    return {"callgrind_file": out}


def instructions(label, kind, program, args):
    """The server's user instructions per tick, all threads, under callgrind with both pointers
    moving, counted from a moment after both windows are up over --callgrind-seconds only. Under
    callgrind a program runs many times slower: the game ticks less often than 167 times a second
    while the pointer's 125 moves a second still come, so it is a separate run of its own."""
    directory = tempfile.mkdtemp(prefix="bixo-callgrind-")
    try:
        with Pair(kind, program,
                  server_prefix=["valgrind", "--tool=callgrind", "--instr-atstart=no",
                                 "--callgrind-out-file=%s/callgrind.out" % directory],
                  wayland=WAYLAND_LABELS.get(label)) as pair:
            pointers = [] if pair.wayland else start_pointers(pair)
            try:
                time.sleep(2.0)
                pid = str(pair.server.pid)
                control = dict(check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               timeout=60)
                subprocess.run(["callgrind_control", "-i", "on", pid], **control)
                begin = time.time_ns()
                time.sleep(args.callgrind_seconds)
                subprocess.run(["callgrind_control", "-i", "off", pid], **control)
                end = time.time_ns()
                subprocess.run(["callgrind_control", "-d", pid], **control)
                # Only the dump asked for above: the server's last words at its end come later.
                counted = tick_counts.callgrind_instructions(directory)
            finally:
                for pointer in pointers:
                    pointer.halt()
            log = pair.relay_log()
    finally:
        shutil.rmtree(directory, ignore_errors=True)
    ticks = sum(begin <= t <= end for t in log["moves"]["server"])
    return {"program": label, "kind": kind, "side": "server", "ticks": ticks,
            "points": sum(begin <= t <= end for t in log["states"]),
            "instructions_per_tick": counted / ticks if ticks else None}


# ---- report ----------------------------------------------------------------------------------

# The per-tick figures, as (key, column head, format).
PER_TICK = (("syscalls_per_tick", "syscalls", ".2f"), ("main_wakeups_per_tick", "main wake", ".3f"),
            ("all_wakeups_per_tick", "all wake", ".3f"),
            ("preempted_per_tick", "preempted", ".3f"),
            ("context_switches_per_tick", "ctx sw", ".3f"),
            ("migrations_per_tick", "migr", ".4f"), ("cpu_us_per_tick", "CPU us", ".1f"),
            ("allocs_per_tick", "allocs", ".3f"), ("main_allocs_per_tick", "main allocs", ".3f"))


def ratios_to_floor(rows):
    """Each game row's per-tick figures over the floor's in the same condition and side."""
    floor = {(r["condition"], r["side"]): r for r in rows if r["kind"] == "floor"}
    for row in rows:
        theirs = floor.get((row["condition"], row["side"]))
        if row["kind"] != "game" or theirs is None:
            continue
        row["over_floor"] = {key: row[key] / theirs[key] if row.get(key) is not None
                             and theirs.get(key) else None for key, _, _ in PER_TICK}
        # Processor time is compared round by round, side by side, not as medians.
        row["over_floor"]["cpu_us_per_tick"] = row.get("cpu_vs_floor")


def fmt(value, pattern):
    return format(value, pattern) if isinstance(value, (int, float)) else "-"


def print_play_table(rows):
    head = ("program", "condition", "side", "CPU %", "X CPU %", "wake/s", "ticks/s", "median",
            "p99", "max", ">7ms %", ">12ms %", "VmHWM MiB", "points")
    print("%-9s %-9s %-6s %6s %7s %7s %7s %6s %6s %6s %6s %7s %9s %6s" % head)
    for r in rows:
        print("%-9s %-9s %-6s %6s %7s %7s %7s %6s %6s %6s %6s %7s %9s %6s" % (
            r["program"], r["condition"], r["side"], fmt(r.get("cpu_percent"), ".2f"),
            fmt(r.get("x_cpu_percent"), ".2f"), fmt(r.get("wakeups_per_second"), ".0f"),
            fmt(r.get("ticks_per_second"), ".2f"), fmt(r.get("median_ms"), ".3f"),
            fmt(r.get("p99_ms"), ".3f"), fmt(r.get("max_ms"), ".2f"),
            fmt(r.get("over_7ms_percent"), ".2f"), fmt(r.get("over_12ms_percent"), ".2f"),
            fmt(r["peak_rss_kib"] / 1024.0, ".1f"), r["points"]))


def print_per_tick_table(rows):
    print("\nper tick (median of the rounds):")
    print("%-9s %-9s %-6s " % ("program", "condition", "side")
          + " ".join("%11s" % head for _, head, _ in PER_TICK))
    for r in rows:
        print("%-9s %-9s %-6s " % (r["program"], r["condition"], r["side"])
              + " ".join("%11s" % fmt(r.get(key), form) for key, _, form in PER_TICK))
    print("\ngame over floor, per tick (CPU: the median of the rounds' ratios):")
    for r in rows:
        if "over_floor" in r:
            print("%-9s %-9s %-6s " % (r["program"], r["condition"], r["side"])
                  + " ".join("%11s" % fmt(r["over_floor"][key], ".2f") for key, _, _ in PER_TICK))


def print_instructions_table(rows):
    floor = next((r for r in rows if r["kind"] == "floor"), {})
    print("\nuser instructions per tick, the server under callgrind:")
    print("%-9s %6s %6s %12s %8s" % ("program", "ticks", "points", "instr/tick", "/floor"))
    for r in rows:
        ours, theirs = r.get("instructions_per_tick"), floor.get("instructions_per_tick")
        print("%-9s %6d %6d %12s %8s" % (r["program"], r["ticks"], r["points"], fmt(ours, ".0f"),
                                         fmt(ours / theirs if ours and theirs else None, ".2f")))


def print_rounds(rows):
    print("\nCPU % and, for the game, its CPU per tick over the floor's, of each round:")
    for r in rows:
        print("  %-9s %-9s %-6s %s%s" % (r["program"], r["condition"], r["side"], " ".join(
            fmt(value, ".2f") for value in r["cpu_percent_of_each_round"]),
            "   / floor " + " ".join(fmt(v, ".2f") for v in r["cpu_vs_floor_of_each_round"])
            if "cpu_vs_floor_of_each_round" in r else ""))


def check_per_tick(r, rounds, floor_allocs):
    """The per-tick goals of one of the game's rows; floor_allocs is the floor's allocations per
    tick in the same condition and side."""
    g = GOALS
    name = "%s %s" % (r["condition"], r["side"])
    outcome = []
    for key, goal, limit in (
            ("syscalls_per_tick", "system calls/tick <= %g", g["syscalls_per_tick_max"]),
            ("main_wakeups_per_tick", "main-thread wake-ups/tick <= %g",
             g["main_wakeups_per_tick_max"]),
            ("all_wakeups_per_tick", "all-thread wake-ups/tick <= %g",
             g["all_wakeups_per_tick_max"]),
            ("migrations_per_tick", "migrations/tick <= %g", g["migrations_per_tick_max"])):
        value = r.get(key)
        outcome.append(((goal % limit) + " (%s)" % name, fmt(value, ".3f"),
                        value is not None and value <= limit))
    ours, theirs = r.get("allocs_per_tick"), floor_allocs
    over = ours - theirs if ours is not None and theirs is not None else None
    outcome.append(("allocations/tick <= floor's + %g (%s)"
                    % (g["allocs_over_floor_per_tick_max"], name),
                    fmt(ours, ".3f") + " vs " + fmt(theirs, ".3f"),
                    over is not None and over <= g["allocs_over_floor_per_tick_max"]))
    ratio = r.get("cpu_vs_floor")
    enough = rounds >= g["cpu_vs_floor_rounds_min"]
    outcome.append(("CPU/tick <= %gx floor, %d+ rounds (%s)"
                    % (g["cpu_vs_floor_max"], g["cpu_vs_floor_rounds_min"], name),
                    fmt(ratio, ".2f") + ("" if enough else " of %d round(s)" % rounds),
                    enough and ratio is not None and ratio <= g["cpu_vs_floor_max"]))
    return outcome


def check_pace(r):
    g = GOALS
    name = "%s %s" % (r["condition"], r["side"])
    rate, median, p99 = r.get("ticks_per_second", 0.0), r.get("median_ms"), r.get("p99_ms")
    return [("pace 166.7/s +-0.3 %% (%s)" % name, fmt(rate, ".2f"),
             abs(rate / g["ticks_per_second"] - 1) <= g["ticks_per_second_tolerance"]),
            ("median 6.00 +-0.02 ms (%s)" % name, fmt(median, ".3f"),
             median is not None and abs(median - g["median_ms"]) <= g["median_tolerance_ms"]),
            ("p99 <= 6.3 ms (%s)" % name, fmt(p99, ".3f"),
             p99 is not None and p99 <= g["p99_ms_max"])]


def check(results):
    """Compares the game's figures with the goals; gives a list of (goal, figure, met)."""
    outcome = []
    g = GOALS
    rounds = results["settings"]["rounds"]
    floor_allocs = {(r["condition"], r["side"]): r.get("allocs_per_tick")
                    for r in results.get("play", []) if r["kind"] == "floor"}
    for r in results.get("play", []):
        if r["program"] != "game":
            continue
        if r["condition"] in COUNTED_CONDITIONS:
            outcome += check_per_tick(r, rounds, floor_allocs.get((r["condition"], r["side"])))
        if r["condition"] in ("moving", "busy"):
            outcome += check_pace(r)
    for r in results.get("instructions", []):
        if r["program"] == "game":
            value = r.get("instructions_per_tick")
            outcome.append(("user instructions/tick <= %d k (server)"
                            % (g["instructions_per_tick_max"] // 1000), fmt(value, ".0f"),
                            value is not None and value <= g["instructions_per_tick_max"]))
    lat = results.get("latency")
    if lat:
        limit = lat["bound_ms"] + g["latency_margin_ms"]
        outcome.append(("latency max <= %.0f ms (bound %.0f + 1)" % (limit, lat["bound_ms"]),
                        fmt(lat.get("max_ms"), ".2f"),
                        lat.get("max_ms") is not None and lat["max_ms"] <= limit))
    mem = results.get("memory")
    if mem:
        for side, growth in mem["growth_kib"].items():
            outcome.append(("memory flat < 1 MiB, minute %d to %d (%s)"
                            % (*mem["compared_minutes"], side), "%d KiB" % growth,
                            abs(growth) < g["memory_growth_kib_max"]))
    start_up = results.get("startup")
    if start_up:
        median = start_up.get("median_ms")
        outcome.append(("setup window mapped < 60 ms", fmt(median, ".1f"),
                        median is not None and median < g["startup_ms_max"]))
    return outcome


def conditions_text():
    with open("/proc/loadavg") as load:
        average = load.read().split()[:3]
    return {"cores": os.cpu_count(), "load_average": average,
            "kernel": os.uname().release, "when": time.strftime("%Y-%m-%d %H:%M:%S")}


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("bixo")
    parser.add_argument("reference")
    parser.add_argument("floor")
    parser.add_argument("--quick", action="store_true", help="short runs")
    parser.add_argument("--check", action="store_true", help="exit 1 when a goal is missed")
    parser.add_argument("--seconds", type=float, help="seconds of play per program and condition")
    parser.add_argument("--minutes", type=int, help="minutes of the memory run")
    parser.add_argument("--rounds", type=int,
                        help="rounds of play; the figures are their median")
    parser.add_argument("--conditions", default="parked,moving,busy")
    parser.add_argument("--also", action="append", default=[], metavar="BIXO",
                        help="another build of the game, played and counted beside the first")
    parser.add_argument("--wayland", default="", metavar="RENDERERS",
                        help="also play the game on Wayland, each copy on a headless weston, "
                        "once for each of its renderers named (gl, pixman)")
    parser.add_argument("--callgrind-seconds", type=float,
                        help="seconds counted under callgrind per program")
    parser.add_argument("--latency-samples", type=int)
    parser.add_argument("--only", default="play,instructions,latency,memory,startup")
    parser.add_argument("--out", help="where the JSON figures go")
    parser.add_argument("--scale", type=int,
                        help="device pixels per pixel of the Qt programs' windows, as on a HiDPI "
                             "screen (QT_SCALE_FACTOR); the floor draws with plain xcb unscaled")
    parser.add_argument("--pointer-every-tick", action="store_true",
                        help="move the pointers at %d Hz and a pixel up or down at every move, "
                             "so that the paddles change height at every tick"
                             % EVERY_TICK_POINTER_HZ)
    args = parser.parse_args()
    global pointer_every_tick
    pointer_every_tick = args.pointer_every_tick
    for renderer in filter(None, args.wayland.split(",")):
        if "wl-" + renderer not in WAYLAND_LABELS:
            parser.error("--wayland takes gl and pixman, not %s" % renderer)
    if args.scale:
        # The desktops hand the programs this process's environment.
        os.environ["QT_SCALE_FACTOR"] = str(args.scale)
    args.seconds = args.seconds or (5 if args.quick else 30)
    args.minutes = args.minutes or (1 if args.quick else 10)
    # The processor-time goal is judged over five rounds or more.
    args.rounds = args.rounds or (GOALS["cpu_vs_floor_rounds_min"] if args.check or not args.quick
                                  else 1)
    args.callgrind_seconds = args.callgrind_seconds or (5 if args.quick else 10)
    args.latency_samples = args.latency_samples or (20 if args.quick else 100)
    here = os.path.dirname(os.path.abspath(__file__))
    args.out = args.out or os.path.join(here, "results",
                                        time.strftime("two-copies-%Y%m%d-%H%M%S.json"))
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    return args


def wayland_programs(args):
    """The game on Wayland, played in the rounds beside the game on X, if asked for."""
    return [("wl-" + renderer, "game", args.bixo) for renderer in args.wayland.split(",")
            if renderer]


def main():
    args = parse_arguments()
    parts = args.only.split(",")
    # (label, kind, executable), played in this order in each condition of each round.
    programs = ([("game", "game", args.bixo)]
                + [("game-%d" % (i + 2), "game", path) for i, path in enumerate(args.also)]
                + wayland_programs(args)
                + [("floor", "floor", args.floor), ("reference", "reference", args.reference)])

    results = {"conditions": conditions_text(), "settings": {
        "seconds": args.seconds, "minutes": args.minutes, "rounds": args.rounds,
        "scale": args.scale or 1,
        "callgrind_seconds": args.callgrind_seconds,
        "pointer_hz": EVERY_TICK_POINTER_HZ if pointer_every_tick else POINTER_HZ,
        "pointer_every_tick": pointer_every_tick,
        "programs": {label: path for label, _, path in programs}}}
    for label, _, path in programs[1:-2]:
        print("%s is %s" % (label, path))
    if "play" in parts:
        rounds = []
        for round_number in range(1, args.rounds + 1):
            played = []
            for condition in args.conditions.split(","):
                for label, kind, path in programs:
                    print("round %d of %d, playing: %s, %s" % (
                        round_number, args.rounds, label, CONDITIONS[condition]), flush=True)
                    played += play(label, kind, path, condition, args)
            rounds.append(played)
        rows = combine_rounds(rounds)
        ratios_to_floor(rows)
        results["play"] = rows
        print()
        print_play_table(rows)
        print_per_tick_table(rows)
        if args.rounds > 1:
            print_rounds(rows)
    if "instructions" in parts:
        print("\ninstructions: the server under callgrind for %.0f s each" % args.callgrind_seconds,
              flush=True)
        results["instructions"] = [instructions(label, kind, path, args)
                                   for label, kind, path in programs]
        print_instructions_table(results["instructions"])
    if "latency" in parts:
        print("\nlatency: client pointer to server screen, %d jumps" % args.latency_samples,
              flush=True)
        results["latency"] = latency(args)
        lat = results["latency"]
        print("  kept %d of %d; median %s ms, p99 %s ms, max %s ms, min %s ms; bound %.0f ms"
              % (lat["kept"], lat["samples"], fmt(lat.get("median_ms"), ".2f"),
                 fmt(lat.get("p99_ms"), ".2f"), fmt(lat.get("max_ms"), ".2f"),
                 fmt(lat.get("min_ms"), ".2f"), lat["bound_ms"]))
    if "startup" in parts:
        print("\nstart-up: exec to setup window mapped", flush=True)
        results["startup"] = startup(args)
        print("  median %s ms of %d" % (fmt(results["startup"]["median_ms"], ".1f"),
                                         results["startup"]["mapped"]))
    if "memory" in parts:
        print("\nmemory: %d minutes, pointers moving" % args.minutes, flush=True)
        results["memory"] = memory(args)
    if "profile" in parts:
        print("\nprofile: the server under callgrind for %.0f s" % args.seconds, flush=True)
        results["profile"] = profile(args)
        print("  " + results["profile"]["callgrind_file"])

    outcome = check(results)
    results["goals"] = [{"goal": goal, "figure": figure, "met": met} for goal, figure, met in outcome]
    with open(args.out, "w") as out:
        json.dump(results, out, indent=1)
    print("\ngoals (conditions: %d cores, load %s):" % (results["conditions"]["cores"],
                                                        " ".join(results["conditions"]["load_average"])))
    for goal, figure, met in outcome:
        print("  %-4s %-54s %s" % ("met" if met else "MISS", goal, figure))
    print("figures written to %s" % args.out)
    return 1 if args.check and not all(met for _, _, met in outcome) else 0


def on_signal(number, _):
    raise SystemExit(128 + number)


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "relay":
        run_relay(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4])
        sys.exit(0)
    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    try:
        sys.exit(main())
    finally:
        REAPER.stop_all()
