# SPDX-License-Identifier: MIT
"""Counts what one tick of play costs each copy, in figures that do not depend on how busy the
machine is: system calls (perf's raw_syscalls:sys_enter, every thread), the main thread's
voluntary context switches (its wake-ups) and, for the server in a run of its own under
callgrind, the user instructions. Two real copies play through bench/two_copies.py's relay with
both pointers moving; a side's ticks are its MOVEs that the relay saw within the counted window.

Usage: link_counts.py BIXO [BIXO ...] [--seconds S] [--no-callgrind]
Needs perf (Debian: linux-perf), tracefs mounted on /sys/kernel/tracing, and valgrind.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import two_copies  # noqa: E402
from two_copies import Pair, Pointer, status_field  # noqa: E402

SAMPLE_MS = 100


def ticks_within(pair, side, begin_ns, end_ns):
    """The side's MOVEs that the relay saw in the window, and the points that began in it."""
    log = pair.relay_log()
    moves = [t for t in log["moves"][side] if begin_ns <= t <= end_ns]
    points = [t for t in log["states"] if begin_ns <= t <= end_ns]
    return len(moves), len(points)


def moving_pointers(pair):
    pointers = [Pointer(pair.desktops[s].name, pair.windows[s]) for s in ("server", "client")]
    for pointer in pointers:
        pointer.start()
    return pointers


def main_thread_wakeups(pid):
    return status_field("/proc/%d/task/%d/status" % (pid, pid), "voluntary_ctxt_switches")


def perf_intervals(text, begin_ns):
    """perf's counts for each of its intervals, as {end time: {event: count}}."""
    intervals = {}
    for line in text.splitlines():
        fields = line.split(",")
        if len(fields) > 3 and fields[1].isdigit():
            at = begin_ns + int(float(fields[0]) * 1e9)
            intervals.setdefault(at, {})[fields[3]] = int(fields[1])
    return intervals


def count_system_calls(bixo, seconds):
    """For each side, the system calls and context switches of its process and its main
    thread's voluntary context switches, per tick, over the same window. Both are counted in
    steps of SAMPLE_MS, and the steps that overlap the pause after a point, which has no ticks,
    are left out."""
    with Pair("game", bixo, None) as pair:
        pointers = moving_pointers(pair)
        try:
            time.sleep(1.0)  # the first ticks settle
            begin = time.time_ns()
            perfs = {side: subprocess.Popen(
                ["perf", "stat", "-x", ",", "-I", str(SAMPLE_MS), "-e",
                 "raw_syscalls:sys_enter,context-switches", "-p", str(pid), "--", "sleep",
                 str(seconds)], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
                for side, pid in pair.pids.items()}
            wakeups = {side: [] for side in pair.pids}
            while any(perf.poll() is None for perf in perfs.values()):
                for side, pid in pair.pids.items():
                    wakeups[side].append((time.time_ns(), main_thread_wakeups(pid)))
                time.sleep(SAMPLE_MS / 1000)
            counts = {side: perf_intervals(perf.communicate()[1], begin)
                      for side, perf in perfs.items()}
        finally:
            for pointer in pointers:
                pointer.halt()
        log = pair.relay_log()
    pauses = two_copies.pauses_of(log["states"])

    def ticks(side, start, end):
        return sum(start < t <= end for t in log["moves"][side])

    rows = {}
    for side in ("server", "client"):
        steps = sorted(counts[side].items())
        kept = [(start, end, step) for (start, _), (end, step) in zip(steps, steps[1:])
                if not two_copies.overlaps(start, end, pauses)]
        perf_ticks = sum(ticks(side, start, end) for start, end, _ in kept)
        woken = [(b[1] - a[1], ticks(side, a[0], b[0]))
                 for a, b in zip(wakeups[side], wakeups[side][1:])
                 if not two_copies.overlaps(a[0], b[0], pauses)]
        rows[side] = {
            "ticks": perf_ticks, "points": len(log["states"]),
            "syscalls_per_tick":
                sum(step["raw_syscalls:sys_enter"] for _, _, step in kept) / perf_ticks,
            "context_switches_per_tick":
                sum(step["context-switches"] for _, _, step in kept) / perf_ticks,
            "main_thread_wakeups_per_tick":
                sum(w for w, _ in woken) / sum(t for _, t in woken)}
    return rows


def count_instructions(bixo, seconds):
    """The server's user instructions per tick, under callgrind, counted over the window only."""
    out = tempfile.mktemp(prefix="bixo-callgrind-")
    with Pair("game", bixo, None,
              server_prefix=["valgrind", "--tool=callgrind", "--instr-atstart=no",
                             "--callgrind-out-file=" + out]) as pair:
        pointers = moving_pointers(pair)
        try:
            time.sleep(2.0)
            pid = str(pair.server.pid)
            begin = time.time_ns()
            control = dict(check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            subprocess.run(["callgrind_control", "-i", "on", pid], **control)
            time.sleep(seconds)
            subprocess.run(["callgrind_control", "-i", "off", pid], **control)
            end = time.time_ns()
            subprocess.run(["callgrind_control", "-d", pid], **control)
        finally:
            for pointer in pointers:
                pointer.halt()
        ticks, points = ticks_within(pair, "server", begin, end)
        instructions = 0
        for dump in [f for f in os.listdir(os.path.dirname(out))
                     if f.startswith(os.path.basename(out))]:
            path = os.path.join(os.path.dirname(out), dump)
            with open(path) as text:
                for line in text:
                    found = re.match(r"totals: (\d+)", line)
                    if found:
                        instructions += int(found.group(1))
                        break
            os.remove(path)
    return {"callgrind_ticks": ticks, "callgrind_points": points,
            "instructions_per_tick": instructions / ticks if ticks else None}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("bixo", nargs="+")
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--no-callgrind", action="store_true")
    args = parser.parse_args()
    rows = []
    for bixo in args.bixo:
        print("counting %s" % bixo, flush=True)
        sides = count_system_calls(bixo, args.seconds)
        if not args.no_callgrind:
            sides["server"].update(count_instructions(bixo, args.seconds))
        rows += [dict(program=bixo, side=side, **sides[side]) for side in ("server", "client")]
    print("%-32s %-6s %6s %6s %10s %8s %11s %14s" % ("program", "side", "ticks", "points",
                                                   "syscalls/t", "ctxsw/t", "main wake/t",
                                                   "instructions/t"))
    for r in rows:
        instructions = r.get("instructions_per_tick")
        print("%-32s %-6s %6d %6d %10.2f %8.3f %11.3f %14s" % (
            r["program"][-32:], r["side"], r["ticks"], r["points"], r["syscalls_per_tick"],
            r["context_switches_per_tick"], r["main_thread_wakeups_per_tick"],
            "%.0f" % instructions if instructions else "-"))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    finally:
        two_copies.REAPER.stop_all()
