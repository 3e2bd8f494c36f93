# SPDX-License-Identifier: MIT
"""Counts what a running program costs per tick, in figures that the machine's load moves little
or not at all: its processor time, the context switches of its main thread and of all its threads,
its migrations between processors (the scheduler's own counters in /proc/PID/task/*/sched), its
system calls, context switches and migrations as perf counts them, and the user instructions that
callgrind wrote. A program's ticks are its MOVEs that the relay saw; the steps of the count that
overlap the pause after a point are left out, as the pause has no ticks.

perf needs linux-perf, tracefs on /sys/kernel/tracing (for raw_syscalls:sys_enter) and root or a
low enough perf_event_paranoid; none of its events needs a hardware counter."""

import glob
import os
import re
import subprocess
import threading
import time

STEP_MS = 100
PERF_EVENTS = ("raw_syscalls:sys_enter", "context-switches", "cpu-migrations")


def _sched_fields(path):
    fields = {}
    with open(path) as sched:
        for line in sched:
            name, _, value = line.partition(":")
            fields[name.strip()] = value.strip()
    return fields


def process_sample(pid):
    """One reading of the scheduler's counters for the process, summed over its threads, and of its
    main thread's wake-ups. A wake-up is a voluntary switch (the same counter as in the thread's
    status file): the thread slept and was woken. An involuntary switch is a thread that other
    work on the machine pushed off its processor while it ran; those are counted apart, as the
    machine's load makes them, not the program. Threads that ended since the last reading take
    their counts with them."""
    sample = {"t": time.time_ns(), "cpu_ns": 0, "all_wakeups": 0, "all_preempted": 0,
              "migrations": 0, "main_wakeups": 0}
    for path in glob.glob("/proc/%d/task/*/sched" % pid):
        try:
            fields = _sched_fields(path)
        except (FileNotFoundError, ProcessLookupError):
            continue  # the thread ended while it was being read
        wakeups = int(fields["nr_voluntary_switches"])
        sample["cpu_ns"] += int(float(fields["se.sum_exec_runtime"]) * 1e6)
        sample["all_wakeups"] += wakeups
        sample["all_preempted"] += int(fields["nr_involuntary_switches"])
        sample["migrations"] += int(fields["se.nr_migrations"])
        if path == "/proc/%d/task/%d/sched" % (pid, pid):
            sample["main_wakeups"] = wakeups
    return sample


class PerfCounter:
    """perf stat on one process in steps of STEP_MS. perf gives each step's end in its own time
    since it began counting; each step is placed on the wall clock by the moment its line came,
    less the smallest lag seen, since perf writes a step's line as soon as the step ends."""

    def __init__(self, reaper, pid, seconds):
        self.reaper = reaper
        self.lines = []
        self.process = reaper.start(
            ["perf", "stat", "-x", ",", "-I", STEP_MS, "-e", ",".join(PERF_EVENTS), "-p", pid,
             "--", "sleep", seconds], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE, text=True)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stderr:
            self.lines.append((time.time_ns(), line))

    def steps(self, timeout):
        """Waits for perf to end (bounded) and gives [(start_ns, end_ns, {event: count})]."""
        try:
            self.process.wait(timeout=timeout)
        finally:
            self.reaper.stop(self.process)
        self.reader.join(timeout=5)
        counts, arrival = {}, {}
        for came, line in self.lines:
            fields = line.strip().split(",")
            if len(fields) < 4 or fields[3] not in PERF_EVENTS:
                continue
            at = float(fields[0])
            arrival.setdefault(at, came)
            value = int(fields[1]) if fields[1].isdigit() else 0  # "<not counted>": it slept
            counts.setdefault(at, {})[fields[3]] = value
        if not counts:
            return []
        offset = min(came - int(at * 1e9) for at, came in arrival.items())
        ends = sorted(counts)
        starts = [0.0] + ends[:-1]
        return [(offset + int(start * 1e9), offset + int(end * 1e9), counts[end])
                for start, end in zip(starts, ends)]


def overlaps(start, end, pauses):
    return any(start < pause_end and end > pause_start for pause_start, pause_end in pauses)


def ticks_between(moves, start, end):
    return sum(start < t <= end for t in moves)


def per_tick_from_samples(samples, moves, pauses):
    """The /proc figures per tick over the steps between samples that no pause overlaps."""
    ticks = 0
    totals = dict.fromkeys(("cpu_ns", "all_wakeups", "all_preempted", "migrations",
                            "main_wakeups"), 0)
    for before, after in zip(samples, samples[1:]):
        if overlaps(before["t"], after["t"], pauses):
            continue
        ticks += ticks_between(moves, before["t"], after["t"])
        for name in totals:
            totals[name] += after[name] - before[name]
    if not ticks:
        return {}
    return {"ticks": ticks, "cpu_us_per_tick": totals["cpu_ns"] / 1e3 / ticks,
            "main_wakeups_per_tick": totals["main_wakeups"] / ticks,
            "all_wakeups_per_tick": totals["all_wakeups"] / ticks,
            "preempted_per_tick": totals["all_preempted"] / ticks,
            "sched_migrations_per_tick": totals["migrations"] / ticks}


def per_tick_from_perf(steps, moves, pauses):
    """perf's counts per tick over its steps that no pause overlaps."""
    kept = [(start, end, counts) for start, end, counts in steps
            if not overlaps(start, end, pauses)]
    ticks = sum(ticks_between(moves, start, end) for start, end, _ in kept)
    if not ticks:
        return {}

    def total(event):
        return sum(counts.get(event, 0) for _, _, counts in kept)

    return {"perf_ticks": ticks,
            "syscalls_per_tick": total("raw_syscalls:sys_enter") / ticks,
            "context_switches_per_tick": total("context-switches") / ticks,
            "migrations_per_tick": total("cpu-migrations") / ticks}


def callgrind_instructions(directory):
    """The instructions of every callgrind dump in the directory (the 'totals:' line of each)."""
    instructions = 0
    for name in os.listdir(directory):
        with open(os.path.join(directory, name)) as text:
            for line in text:
                found = re.match(r"totals: (\d+)", line)
                if found:
                    instructions += int(found.group(1))
                    break
    return instructions
