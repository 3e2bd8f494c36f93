# SPDX-License-Identifier: MIT
"""The frame of the namespace games (gametools/frame.py), around a stand-in game: however a run
ends (passed, a check failed, a fault of the script, a signal, its time out), every namespace,
process and file it made is gone, its last line counts its checks and its status says how it
went; without root it makes nothing and says it is skipped (77). Needs root itself, and exits
with 77 without it.

Usage: /usr/bin/python3 -B frame_test.py [unittest arguments]
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from gametools.processes import stop_processes  # noqa: E402
from gametools.waiting import wait_for  # noqa: E402

STAND_IN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "stand_in_games.py")
PREFIX = "bixoframe%d" % os.getpid()
# Every wait for the stand-in is bounded by this: it makes one namespace and starts one process.
RUN_BOUND_S = 30
# A nobody's ids, for the run without root.
NOBODY = 65534
LAST_LINE = re.compile(r"^(\d+) passed, (\d+) failed in [\d.]+ s$")


def namespaces():
    listing = subprocess.run(["ip", "netns", "list"], capture_output=True, text=True,
                             timeout=RUN_BOUND_S).stdout
    return [line.split()[0] for line in listing.splitlines() if line.startswith(PREFIX)]


def alive(pid):
    """Whether the process still runs (a zombie, taken by nobody yet, counts as gone)."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rpartition(")")[2].split()[0] != "Z"
    except FileNotFoundError:
        return False


class TakesDownWhatItMade(unittest.TestCase):
    def start(self, mode, *extra):
        process = subprocess.Popen(["/usr/bin/python3", "-B", STAND_IN, mode, PREFIX] +
                                   list(extra), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   text=True,
                                   start_new_session=True)
        self.addCleanup(stop_processes, [process])
        made = process.stdout.readline().split()
        self.assertEqual(made[:1], ["made"], "the stand-in made nothing")
        namespace, pid, folder = made[1], int(made[2]), made[3]
        self.addCleanup(self.remove_leftovers, namespace, pid, folder)
        self.assertIn(namespace, namespaces())
        self.assertTrue(alive(pid) and os.path.isdir(folder))
        return process, (namespace, pid, folder)

    def remove_leftovers(self, namespace, pid, folder):
        """What a faulty frame left behind, taken down so that the machine keeps nothing of it."""
        if alive(pid):
            os.kill(pid, signal.SIGKILL)
        if namespace in namespaces():
            subprocess.run(["ip", "netns", "del", namespace], timeout=RUN_BOUND_S)
        shutil.rmtree(folder, ignore_errors=True)

    def finish(self, process, made):
        try:
            rest, _ = process.communicate(timeout=RUN_BOUND_S)
        except subprocess.TimeoutExpired:
            self.fail("the run did not end")
        namespace, pid, folder = made
        self.assertNotIn(namespace, namespaces(), "the namespace was left behind")
        self.assertTrue(wait_for(lambda: not alive(pid), 5), "the process was left running")
        self.assertFalse(os.path.exists(folder), "the work folder was left behind")
        lines = rest.strip().splitlines()
        return process.returncode, lines

    def test_every_ending_takes_down_what_the_run_made(self):
        # (mode, extra options, signal sent once made instead of the line that lets it go on,
        #  status, passed, failed; None where the ending leaves no last line to count). The run
        #  with a bound of 2 s is never let go on.
        table = [
            ("pass", [], None, 0, 1, 0),
            ("fail", [], None, 1, 1, 1),
            ("raise", [], None, 1, None, None),
            ("wait", [], signal.SIGTERM, 1, 0, 1),
            ("wait", [], signal.SIGINT, 1, 0, 1),
            ("wait", ["--timeout", "2"], None, 1, 1, 1),
        ]
        for mode, extra, sent, status, passed, failed in table:
            with self.subTest(mode=mode, extra=extra, signal=sent):
                process, made = self.start(mode, *extra)
                if sent is not None:
                    process.send_signal(sent)
                elif not extra:
                    process.stdin.write("go on\n")
                    process.stdin.flush()
                returncode, lines = self.finish(process, made)
                self.assertEqual(returncode, status, lines)
                counted = [LAST_LINE.match(line) for line in lines if LAST_LINE.match(line)]
                if passed is None:
                    continue
                self.assertTrue(counted, "no last line in %s" % lines)
                self.assertEqual((int(counted[-1].group(1)), int(counted[-1].group(2))),
                                 (passed, failed), lines)

    def test_without_root_it_makes_nothing_and_is_skipped(self):
        before = namespaces()
        finished = subprocess.run(["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY,
                                   "--clear-groups", "/usr/bin/python3", "-B", STAND_IN, "pass",
                                   PREFIX], capture_output=True, text=True, timeout=RUN_BOUND_S)
        self.assertEqual(finished.returncode, 77, finished.stdout + finished.stderr)
        self.assertRegex(finished.stdout, r"^skipped: .*root")
        self.assertEqual(namespaces(), before)


if __name__ == "__main__":
    if os.geteuid() != 0:
        print("skipped: the frame's tests need root for their network namespaces")
        sys.exit(77)
    unittest.main(verbosity=2)
