#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A stand-in for a namespace game, run in gametools/frame.py as the real ones are: it makes a
network namespace, starts a process and writes a file into the run's work folder, says so on one
line ("made NAMESPACE PID FOLDER"), waits for a line on its input, and then, as its mode says, passes a check, fails one, raises
what no check catches, or waits until it is stopped.

Usage: /usr/bin/python3 -B stand_in_games.py pass|fail|raise|wait PREFIX [--timeout S]
"""

import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from gametools import frame  # noqa: E402
from gametools.namespaces import delete_namespace, make_namespace  # noqa: E402
from gametools.processes import Reaper  # noqa: E402

# Longer than any run of the test waits for it: a stand-in that is not stopped outlives the test.
WAIT_S = 600


class Failure(Exception):
    """A check of the stand-in failed."""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=("pass", "fail", "raise", "wait"))
    parser.add_argument("prefix")
    parser.add_argument("--timeout", type=float, default=60)
    options = parser.parse_args()

    def play(games):
        namespace = "%s-%d" % (options.prefix, os.getpid())
        games.keep(lambda: delete_namespace(namespace))
        make_namespace(namespace)
        reaper = Reaper()
        games.keep(reaper.stop_all)
        sleeper = reaper.start(["sleep", str(WAIT_S)], stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(os.path.join(games.work_dir, "made"), "w") as made:
            made.write("a file of the run\n")
        print("made %s %d %s" % (namespace, sleeper.pid, games.work_dir), flush=True)
        sys.stdin.readline()
        games.check("a first check", lambda: "a first check passed", Failure)
        if options.mode == "fail":
            def failing():
                raise Failure("the second check saw what it must not")
            games.check("a second check", failing, Failure)
        elif options.mode == "raise":
            raise RuntimeError("a fault of the script itself")
        elif options.mode == "wait":
            time.sleep(WAIT_S)

    return frame.run_games("the stand-in games", frame.lacking(), options.timeout,
                           "bixo-stand-in-", play)


if __name__ == "__main__":
    sys.exit(main())
