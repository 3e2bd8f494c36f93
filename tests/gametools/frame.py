# SPDX-License-Identifier: MIT
"""The frame that every namespace game runs in: what it lacks here, said and counted as skipped
(77); a bound on the whole run; the take-down of everything the run made, newest first, also
when it fails, is interrupted or runs out of time; a line per check; and the last line
"N passed, M failed in S s" with the exit status that goes with it."""

import os
import shutil
import signal
import sys
import tempfile
import threading
import time

from gametools.namespaces import named_namespaces_lacking

SKIPPED = 77
# Where the games keep the pictures they take when a run asks for them: a folder named by this
# variable, or none.
PICTURES_VARIABLE = "BIXO_TEST_PICTURES"

# No test writes into the source tree: neither these games nor their own helpers, started as
# programs in the namespaces, leave compiled files beside the sources.
sys.dont_write_bytecode = True
os.environ["PYTHONDONTWRITEBYTECODE"] = "1"


class Stopped(KeyboardInterrupt):
    """The run was interrupted or ran out of its time. It is no Exception, so that no check's
    own handling of its failures takes it for one of them."""


def lacking(needs_root=True, tools=(), files=()):
    """What keeps the games from running here, in words; None when nothing: root, the tools and
    files they need, and the making of a network namespace."""
    if needs_root and os.geteuid() != 0:
        return "need root for their network namespaces"
    for tool in tools:
        if not shutil.which(tool):
            return "need %s, which is not installed" % tool
    for path in files:
        if not os.path.exists(path):
            return "need %s" % path
    return named_namespaces_lacking() if needs_root else None


def picture_path(asked, file_name):
    """Where a game keeps its picture: the path asked for, else file_name in the folder that
    $BIXO_TEST_PICTURES names, else nowhere (None)."""
    if asked:
        return asked
    folder = os.environ.get(PICTURES_VARIABLE)
    return os.path.join(folder, file_name) if folder else None


class Run:
    """One run of the games: its work folder, its take-down steps, its tally and its bound."""

    def __init__(self, name, timeout, prefix):
        self.name = name
        self.timeout = timeout
        self.started = time.monotonic()
        self.stopping = threading.Event()
        self.lock = threading.Lock()
        self.steps = []
        self.passed = self.failed = 0
        self.work_dir = tempfile.mkdtemp(prefix=prefix)

    def keep(self, step):
        """A step that takes something down, run once at the end, newest first; gives the step."""
        with self.lock:
            self.steps.append(step)
        return step

    def bound(self):
        """From now on a signal to stop, or the end of the run's time, raises Stopped in the main
        thread and sets `stopping` for the others."""
        def stop(signal_number, _frame):
            if self.stopping.is_set():
                return
            self.stopping.set()
            if signal_number == signal.SIGALRM:
                raise Stopped("the run took longer than %g s" % self.timeout)
            raise Stopped("stopped by signal %d" % signal_number)
        for signal_number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGALRM):
            signal.signal(signal_number, stop)
        signal.setitimer(signal.ITIMER_REAL, self.timeout)

    def tally(self, passed):
        with self.lock:
            if passed:
                self.passed += 1
            else:
                self.failed += 1

    def report(self, line, problems=()):
        """Prints a check's line, its problems under it, and counts it."""
        print(("ok   " if not problems else "FAIL ") + line +
              "".join("\n     " + problem for problem in problems), flush=True)
        self.tally(not problems)

    def check(self, name, check, failures):
        """Runs a check, which gives its line, or its line and its problems; one of `failures`
        that it raises fails it under its name."""
        try:
            said = check()
        except failures as problem:
            self.report(name, [str(problem) or type(problem).__name__])
            return
        line, problems = (said, []) if isinstance(said, str) else said
        self.report(line, problems)

    def finish(self):
        """Lifts the bound, takes everything down and prints the last line; gives the status."""
        signal.setitimer(signal.ITIMER_REAL, 0)
        self.stopping.set()
        for signal_number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(signal_number, signal.SIG_IGN)
        with self.lock:
            steps, self.steps = self.steps, []
        for step in reversed(steps):
            try:
                step()
            except Exception as problem:  # the other steps must still run
                print("taking down: %s: %s" % (type(problem).__name__, problem), flush=True)
                self.failed += 1
        shutil.rmtree(self.work_dir, ignore_errors=True)
        print("%d passed, %d failed in %.1f s" % (self.passed, self.failed,
                                                  time.monotonic() - self.started), flush=True)
        return 1 if self.failed or not self.passed else 0


def run_games(name, missing, timeout, prefix, play, failures=()):
    """The whole run of a script's games: skipped (77) with the reason when `missing` gives
    one; else play(run) within `timeout` seconds, a failure that escapes it failing the run, and
    the run's status."""
    if missing:
        print("skipped: %s %s" % (name, missing), flush=True)
        return SKIPPED
    run = Run(name, timeout, prefix)
    try:
        run.bound()
        play(run)
    except Stopped as stop:
        print("FAIL %s: %s" % (name, stop), flush=True)
        run.failed += 1
    except failures as failure:
        print("FAIL %s could not be made: %s" % (name, failure), flush=True)
        run.failed += 1
    finally:
        status = run.finish()
    return status

