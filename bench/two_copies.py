# SPDX-License-Identifier: MIT
"""Plays two real copies of the game as players run them, and the busy reference loop beside them,
and measures what each side costs: processor time, wake-ups, the pace of its ticks, memory, the
pointer-to-peer-screen latency and the start-up time. It measures; it passes or fails nothing
unless --check asks it to compare the figures with the goals.

Each copy runs on its own Xvfb; the client reaches the server through a relay on loopback that
takes each MOVE's arrival time from the kernel (SO_TIMESTAMPNS), so the pace is the one that the
other side sees. Each pointer is moved at 125 Hz through XTest along the ball that its window
shows.

Usage: two_copies.py BIXO REFERENCE_LOOP [--quick] [--check] [--seconds S] [--minutes M]
                     [--rounds R] [--latency-samples N] [--only play,latency,memory,startup,profile] [--out FILE]
       two_copies.py relay LISTEN_PORT TARGET_PORT LOG_FILE   (used by the benchmark itself)
"""

import argparse
import json
import os
import random
import selectors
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
from gametools.waiting import wait_for  # noqa: E402

FIELD_HEIGHT = 213
CLIENT_PADDLE_COLUMN = 304  # inside the client's paddle, which spans x 300 to 308
PADDLE_HEIGHT = 57
TICK_MS = 6.0
POINT_PAUSE_NS = 500_000_000
# A pause is taken to last a little longer than 500 ms, so that the tick that ends it is left out.
PAUSE_SLACK_NS = 20_000_000
POINTER_HZ = 125
SAMPLE_S = 0.1
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
# Linux's SO_TIMESTAMPNS; Python's socket module does not name it.
SO_TIMESTAMPNS = 35
MOVE_MARK = b"MOVE_#_"
STATE_MARK = b"STATE_#_"

CONDITIONS = {"parked": "pointer parked", "moving": "pointer moving",
              "busy": "pointer moving, every core busy"}

GOALS = {
    "cpu_percent_max": 3.0,
    "reference_ratio_min": 30.0,
    "ticks_per_second": 1000.0 / TICK_MS,
    "ticks_per_second_tolerance": 0.003,
    "median_ms": 6.00,
    "median_tolerance_ms": 0.02,
    "p99_ms_max": 6.3,
    "max_interval_ms": 12.0,
    "latency_margin_ms": 1.0,
    "memory_growth_kib_max": 1024,
    "startup_ms_max": 60.0,
}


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

    def __init__(self, program, bixo, reference, server_prefix=()):
        self.program, self.bixo, self.reference = program, bixo, reference
        self.server_prefix = list(server_prefix)
        self.log_path = tempfile.mktemp(prefix="bixo-relay-", suffix=".json")

    def __enter__(self):
        try:
            self._start()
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
        if self.program == "game":
            self.server = server_desk.start(self.server_prefix + [self.bixo], **SESSION, **quiet)
            setup = wait_for(lambda: server_desk.window_of(self.server, "^Setup$"), patience)
            assert setup, "the server's setup window did not open"
            server_desk.fill_in_setup(setup, True, "", server_port, "Ann")
            assert wait_for(lambda: server_desk.window_of(self.server, "^Listening for client$"),
                            patience), "the server did not listen"
        else:
            self.server = server_desk.start([self.reference, "server", server_port], **SESSION,
                                            **quiet)
            assert wait_for(lambda: server_desk.window_of(self.server, "^Reference server$"), 10)
        self.relay = REAPER.start([sys.executable, os.path.abspath(__file__), "relay", relay_port,
                                   server_port, self.log_path], stdout=subprocess.PIPE, text=True,
                                  **SESSION)
        assert self.relay.stdout.readline().strip() == "ready", "the relay did not start"
        if self.program == "game":
            self.client = client_desk.start([self.bixo], **SESSION, **quiet)
            setup = wait_for(lambda: client_desk.window_of(self.client, "^Setup$"), 10)
            assert setup, "the client's setup window did not open"
            client_desk.fill_in_setup(setup, False, "127.0.0.1", relay_port, "Bob")
            title = "^Ann VS Bob$"
        else:
            self.client = client_desk.start([self.reference, "client", relay_port], **SESSION,
                                            **quiet)
            title = None
        self.windows = {}
        for side, process in (("server", self.server), ("client", self.client)):
            pattern = title or ("^Reference %s$" % side)
            window = wait_for(lambda: self.desktops[side].window_of(process, pattern), patience)
            assert window, "the %s's game window did not open" % side
            self.windows[side] = window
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
        if os.path.exists(self.log_path):
            os.remove(self.log_path)


# ---- the pointer -----------------------------------------------------------------------------

class Pointer(threading.Thread):
    """Moves one desktop's pointer over the field at 125 Hz, to the height of the ball as the
    window shows it, read from its pixels every fifth move."""

    def __init__(self, desktop_name, window):
        super().__init__(daemon=True)
        from Xlib import display
        self.x = display.Display(desktop_name)
        self.window = window
        self.origin = field_origin(self.x, window)
        self.finish = threading.Event()
        self.moves = 0
        self.ball_y = FIELD_HEIGHT // 2

    def find_ball(self):
        from Xlib import X
        # Columns 10 to 299 hold no paddle, rows 1 to 211 no frame; only the ball has a white run
        # seven pixels long there.
        image = self.x.create_resource_object("window", self.window).get_image(
            10, 1, 290, FIELD_HEIGHT - 2, X.ZPixmap, 0x00FFFFFF)
        stride = len(image.data) // (FIELD_HEIGHT - 2)
        at = image.data.find(b"\xff\xff\xff\x00" * 7)
        if at >= 0:
            self.ball_y = 1 + at // stride + 5

    def run(self):
        from Xlib import X
        from Xlib.ext import xtest
        period = 1.0 / POINTER_HZ
        due = time.monotonic()
        while not self.finish.is_set():
            if self.moves % 5 == 0:
                self.find_ball()
            # One pixel to the side at every move, so that each one is a real motion.
            x = self.origin[0] + 150 + self.moves % 2
            y = self.origin[1] + self.ball_y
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

def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def status_field(path, name):
    with open(path) as status:
        for line in status:
            if line.startswith(name + ":"):
                return int(line.split()[1])
    raise KeyError(name)


def context_switches(pid):
    path = "/proc/%d/task/%d/status" % (pid, pid)
    return (status_field(path, "voluntary_ctxt_switches")
            + status_field(path, "nonvoluntary_ctxt_switches"))


# ---- figures ---------------------------------------------------------------------------------

def pauses_of(states):
    return [(s, s + POINT_PAUSE_NS + PAUSE_SLACK_NS) for s in states]


def overlaps(start, end, pauses):
    return any(start < pause_end and end > pause_start for pause_start, pause_end in pauses)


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
    """Processor time, the X server's beside it and wake-ups, per second of ticking."""
    seconds = cpu = xcpu = wakes = 0.0
    for before, after in zip(samples, samples[1:]):
        if overlaps(before["t"], after["t"], pauses):
            continue
        seconds += (after["t"] - before["t"]) / 1e9
        cpu += after["cpu"] - before["cpu"]
        xcpu += after["xcpu"] - before["xcpu"]
        wakes += after["switches"] - before["switches"]
    if seconds == 0:
        return {"counted_seconds": 0.0}
    return {"cpu_percent": 100.0 * cpu / CLOCK_TICKS / seconds,
            "x_cpu_percent": 100.0 * xcpu / CLOCK_TICKS / seconds,
            "wakeups_per_second": wakes / seconds, "counted_seconds": seconds}


def play(program, condition, args):
    """One program's two copies in one condition: parked, moving, or moving with every core busy."""
    stress = None
    with Pair(program, args.bixo, args.reference) as pair:
        if condition == "busy":
            stress = REAPER.start(["stress-ng", "--cpu", str(os.cpu_count()), "--timeout",
                            "%ds" % (args.seconds + 60), "--quiet"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **SESSION)
        pointers = []
        try:
            for side in ("server", "client"):
                if condition == "parked":
                    park_pointer(pair.desktops[side], pair.windows[side])
                else:
                    pointers.append(Pointer(pair.desktops[side].name, pair.windows[side]))
                    pointers[-1].start()
            time.sleep(1.0)  # the first ticks and the stress workers settle
            xservers = {side: pair.desktops[side].server.pid for side in pair.pids}
            samples = {side: [] for side in pair.pids}
            begin = time.time_ns()
            moves_before = [p.moves for p in pointers]
            end = begin + int(args.seconds * 1e9)
            while time.time_ns() < end:
                for side, pid in pair.pids.items():
                    samples[side].append({"t": time.time_ns(), "cpu": cpu_ticks(pid),
                                          "xcpu": cpu_ticks(xservers[side]),
                                          "switches": context_switches(pid)})
                time.sleep(SAMPLE_S)
            rate = [(p.moves - m) / args.seconds for p, m in zip(pointers, moves_before)]
            peaks = {side: status_field("/proc/%d/status" % pid, "VmHWM")
                     for side, pid in pair.pids.items()}
        finally:
            for pointer in pointers:
                pointer.halt()
            if stress:
                REAPER.stop(stress)
        log = pair.relay_log()
    pauses = pauses_of(log["states"])
    rows = []
    for side in ("server", "client"):
        row = {"program": program, "condition": condition, "side": side,
               "points": len(log["states"]), "peak_rss_kib": peaks[side],
               "pointer_hz": rate[0 if side == "server" else 1] if rate else 0.0}
        row.update(usage_figures(samples[side], pauses))
        row["gaps_ms"] = tick_gaps(log["moves"][side], (begin, end), pauses)
        rows.append(row)
    return rows


def combine_rounds(rounds):
    """One row for each program, condition and side out of the rounds that played them: the
    median round's processor time, X server time and wake-ups, every round's processor time
    beside it, and the pace over the intervals of all the rounds together."""
    combined = []
    for first in rounds[0]:
        same = [row for played in rounds for row in played
                if (row["program"], row["condition"], row["side"])
                == (first["program"], first["condition"], first["side"])]
        row = {name: first[name] for name in ("program", "condition", "side")}
        for name in ("cpu_percent", "x_cpu_percent", "wakeups_per_second", "pointer_hz"):
            values = [r[name] for r in same if r.get(name) is not None]
            row[name] = statistics.median(values) if values else None
        row["cpu_percent_of_each_round"] = [r.get("cpu_percent") for r in same]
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
    with Pair("game", args.bixo, args.reference) as pair:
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
    with Pair("game", args.bixo, args.reference) as pair:
        pointers = [Pointer(pair.desktops[s].name, pair.windows[s]) for s in ("server", "client")]
        for pointer in pointers:
            pointer.start()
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
            process = desktop.start([args.bixo], stdout=subprocess.DEVNULL,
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
    with Pair("game", args.bixo, args.reference,
              server_prefix=["valgrind", "--tool=callgrind", "--instr-atstart=no",
                             "--callgrind-out-file=" + out]) as pair:
        # Only the play is counted, not the start-up and the setup window.
        subprocess.run(["callgrind_control", "--instr=on", str(pair.server.pid)], check=True,
                       stdout=subprocess.DEVNULL)
        pointers = [Pointer(pair.desktops[s].name, pair.windows[s]) for s in ("server", "client")]
        for pointer in pointers:
            pointer.start()
        try:
            time.sleep(args.seconds)
        finally:
            for pointer in pointers:
                pointer.halt()
        pair.desktops["server"].request_close(pair.windows["server"])
        pair.server.wait(timeout=60)
    return {"callgrind_file": out}


# ---- report ----------------------------------------------------------------------------------

def ratio_to_reference(rows):
    reference = {(r["condition"], r["side"]): r.get("cpu_percent") for r in rows
                 if r["program"] == "reference"}
    for row in rows:
        ours, theirs = row.get("cpu_percent"), reference.get((row["condition"], row["side"]))
        row["cpu_vs_reference"] = ours / theirs if ours is not None and theirs else None


def fmt(value, pattern):
    return format(value, pattern) if isinstance(value, (int, float)) else "-"


def print_play_table(rows):
    head = ("program", "condition", "side", "CPU %", "X CPU %", "wake/s", "ticks/s", "median",
            "p99", "max", ">7ms %", ">12ms %", "VmHWM MiB", "CPU/ref", "points")
    print("%-9s %-9s %-6s %6s %7s %7s %7s %6s %6s %6s %6s %7s %9s %7s %6s" % head)
    for r in rows:
        print("%-9s %-9s %-6s %6s %7s %7s %7s %6s %6s %6s %6s %7s %9s %7s %6s" % (
            r["program"], r["condition"], r["side"], fmt(r.get("cpu_percent"), ".2f"),
            fmt(r.get("x_cpu_percent"), ".2f"), fmt(r.get("wakeups_per_second"), ".0f"),
            fmt(r.get("ticks_per_second"), ".2f"), fmt(r.get("median_ms"), ".3f"),
            fmt(r.get("p99_ms"), ".3f"), fmt(r.get("max_ms"), ".2f"),
            fmt(r.get("over_7ms_percent"), ".2f"), fmt(r.get("over_12ms_percent"), ".2f"),
            fmt(r["peak_rss_kib"] / 1024.0, ".1f"), fmt(r.get("cpu_vs_reference"), ".3f"),
            r["points"]))


def print_rounds(rows):
    print("\nCPU % of each round:")
    for r in rows:
        print("  %-9s %-9s %-6s %s" % (r["program"], r["condition"], r["side"], " ".join(
            fmt(value, ".2f") for value in r["cpu_percent_of_each_round"])))


def check(results):
    """Compares the figures with the goals; gives a list of (goal, figure, met)."""
    outcome = []
    g = GOALS
    for r in results.get("play", []):
        if r["program"] != "game":
            continue
        name = "%s %s" % (r["condition"], r["side"])
        if r["condition"] == "moving":
            cpu = r.get("cpu_percent")
            outcome.append(("CPU <= %.0f %% (%s)" % (g["cpu_percent_max"], name), fmt(cpu, ".2f"),
                            cpu is not None and cpu <= g["cpu_percent_max"]))
            ratio = r.get("cpu_vs_reference")
            outcome.append(("reference CPU >= %.0fx ours (%s)" % (g["reference_ratio_min"], name),
                            fmt(1 / ratio if ratio else None, ".1f"),
                            bool(ratio) and 1 / ratio >= g["reference_ratio_min"]))
        if r["condition"] in ("moving", "busy"):
            rate = r.get("ticks_per_second", 0.0)
            outcome.append(("pace 166.7/s +-0.3 %% (%s)" % name, fmt(rate, ".2f"),
                            abs(rate / g["ticks_per_second"] - 1) <= g["ticks_per_second_tolerance"]))
            median = r.get("median_ms")
            outcome.append(("median 6.00 +-0.02 ms (%s)" % name, fmt(median, ".3f"),
                            median is not None
                            and abs(median - g["median_ms"]) <= g["median_tolerance_ms"]))
            p99 = r.get("p99_ms")
            outcome.append(("p99 <= 6.3 ms (%s)" % name, fmt(p99, ".3f"),
                            p99 is not None and p99 <= g["p99_ms_max"]))
            longest = r.get("max_ms")
            outcome.append(("no interval > 12 ms (%s)" % name, fmt(longest, ".2f"),
                            longest is not None and longest <= g["max_interval_ms"]))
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


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("bixo")
    parser.add_argument("reference")
    parser.add_argument("--quick", action="store_true", help="short runs")
    parser.add_argument("--check", action="store_true", help="exit 1 when a goal is missed")
    parser.add_argument("--seconds", type=float, help="seconds of play per program and condition")
    parser.add_argument("--minutes", type=int, help="minutes of the memory run")
    parser.add_argument("--rounds", type=int,
                        help="rounds of play; the processor figures are their median")
    parser.add_argument("--latency-samples", type=int)
    parser.add_argument("--only", default="play,latency,memory,startup")
    parser.add_argument("--out", help="where the JSON figures go")
    args = parser.parse_args()
    args.seconds = args.seconds or (5 if args.quick else 30)
    args.minutes = args.minutes or (1 if args.quick else 10)
    args.rounds = args.rounds or (1 if args.quick else 3)
    args.latency_samples = args.latency_samples or (20 if args.quick else 100)
    here = os.path.dirname(os.path.abspath(__file__))
    args.out = args.out or os.path.join(here, "results",
                                        time.strftime("two-copies-%Y%m%d-%H%M%S.json"))
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    parts = args.only.split(",")

    results = {"conditions": conditions_text(), "settings": {
        "seconds": args.seconds, "minutes": args.minutes, "rounds": args.rounds,
        "pointer_hz": POINTER_HZ}}
    if "play" in parts:
        rounds = []
        for round_number in range(1, args.rounds + 1):
            played = []
            for condition in ("parked", "moving", "busy"):
                for program in ("game", "reference"):
                    print("round %d of %d, playing: %s, %s" % (
                        round_number, args.rounds, program, CONDITIONS[condition]), flush=True)
                    played += play(program, condition, args)
            rounds.append(played)
        rows = combine_rounds(rounds)
        ratio_to_reference(rows)
        results["play"] = rows
        print()
        print_play_table(rows)
        if args.rounds > 1:
            print_rounds(rows)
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
        print("  %-4s %-48s %s" % ("met" if met else "MISS", goal, figure))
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
