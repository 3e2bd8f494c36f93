# SPDX-License-Identifier: MIT
"""Stopping what a run started, and only that: each process by its own id, a polite signal first
and a kill after a bounded grace time, so that a stuck program never holds a run up."""

import os
import signal
import subprocess
import threading
import time


class OutOfTime(Exception):
    """The run's own time ran out."""


def bound_the_run(seconds):
    """Ends the run with OutOfTime once `seconds` have gone, and with KeyboardInterrupt when it is
    sent SIGTERM, so that its clean-up runs however it is stopped; signal.alarm(0) lifts the
    bound."""

    def out_of_time(_signal_number, _frame):
        raise OutOfTime()

    def stopped(signal_number, _frame):
        raise KeyboardInterrupt("signal %d" % signal_number)

    signal.signal(signal.SIGALRM, out_of_time)
    signal.signal(signal.SIGTERM, stopped)
    signal.alarm(seconds)


def exit_statuses(processes, timeout):
    """Each process's exit status once it has ended, waiting up to timeout seconds for each; None
    for one that had not ended by then."""
    statuses = []
    for process in processes:
        try:
            statuses.append(process.wait(timeout=timeout))
        except subprocess.TimeoutExpired:
            statuses.append(None)
    return statuses


class Daemon:
    """A process that put itself in the background, known by its id and a word that its command
    line holds, so that an id taken over by another process is left alone. It answers poll() and
    send_signal() as a subprocess.Popen does, so that both are stopped alike."""

    def __init__(self, pid, marker):
        self.pid = pid
        self.marker = marker.encode()

    def poll(self):
        try:
            with open("/proc/%d/cmdline" % self.pid, "rb") as command:
                return None if self.marker in command.read() else 0
        except (FileNotFoundError, ProcessLookupError):
            return 0

    def send_signal(self, how):
        os.kill(self.pid, how)


def _signal(process, how):
    """Signals a process that still runs; one that leads a process group of its own, as one
    started with start_new_session does, is signalled with its whole group."""
    if process.poll() is not None:
        return
    try:
        if isinstance(process, subprocess.Popen) and os.getpgid(process.pid) == process.pid:
            os.killpg(process.pid, how)
        else:
            process.send_signal(how)
    except ProcessLookupError:
        pass


def stop_processes(processes, grace=3):
    """Ends the processes all at once: SIGTERM to each, then, for those still there after the
    grace time, SIGKILL and a wait for the kernel to take them."""
    def all_gone():
        return all(process.poll() is not None for process in processes)

    for process in processes:
        _signal(process, signal.SIGTERM)
    deadline = time.monotonic() + grace
    while not all_gone() and time.monotonic() < deadline:
        time.sleep(0.02)
    if all_gone():
        return
    for process in processes:
        _signal(process, signal.SIGKILL)
    for process in processes:
        if isinstance(process, subprocess.Popen):
            try:
                process.wait(timeout=grace)
            except subprocess.TimeoutExpired:
                pass


class Reaper:
    """The processes that one run started, so that each can be stopped by its id however the run
    ends. Threads may start and stop processes through one reaper at the same time."""

    def __init__(self, grace=3):
        self.grace = grace
        self.lock = threading.Lock()
        self.processes = []

    def start(self, argv, **options):
        return self.keep(subprocess.Popen([str(part) for part in argv], **options))

    def keep(self, process):
        """Takes a process that was started elsewhere, a subprocess.Popen or a Daemon."""
        with self.lock:
            self.processes.append(process)
        return process

    def stop(self, *processes):
        with self.lock:
            self.processes = [kept for kept in self.processes if kept not in processes]
        stop_processes(processes, self.grace)

    def stop_all(self):
        with self.lock:
            taken, self.processes = self.processes, []
        stop_processes(list(reversed(taken)), self.grace)
