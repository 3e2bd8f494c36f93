#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Runs one test program where it must run: inside a new, unnamed network namespace that holds
one of the small networks of gametools/namespaces.py (UNNAMED_NETWORKS), on an X server of its
own, or both. Nothing sent in the namespace leaves it. The namespace is made with plain unshare
as root, with a user namespace as a user where that is allowed; the X server is an Xvfb on the
first free display, reached through its socket file only, with Qt's X platform, stopped once the
program ends. Exits with the program's status, and with 77, which CTest counts as skipped,
where neither kind of namespace may be made or Xvfb is not installed.

Usage: /usr/bin/python3 -B run_in.py [--namespace NETWORK] [--xvfb] -- COMMAND [ARGUMENT...]
"""

import argparse
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from gametools.namespaces import (UNNAMED_NETWORKS, NetworkError,  # noqa: E402
                                  unshare_command)
from gametools.processes import stop_processes  # noqa: E402

SKIPPED = 77
# Xvfb writes its display number once it accepts connections; it is given this long.
XVFB_START_S = 10
XVFB_SCREEN = "640x480x24"


def parse(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--namespace", choices=sorted(UNNAMED_NETWORKS))
    parser.add_argument("--xvfb", action="store_true")
    # Given by the launcher to itself once it runs inside the new namespace.
    parser.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("command", nargs="+")
    return parser.parse_args(argv)


def into_namespace(options, argv):
    """Runs this launcher again inside a new network namespace, in this process's place."""
    unshare = unshare_command()
    if unshare is None:
        print("no network namespace may be made here (unshare -n is not permitted): skipped",
              flush=True)
        return SKIPPED
    os.execvp(unshare[0], unshare + [sys.executable, "-B", os.path.abspath(__file__),
                                     "--inside"] + argv)
    return 1  # not reached


def set_up_network(name):
    set_up, environment = UNNAMED_NETWORKS[name]
    try:
        set_up()
    except NetworkError as failure:
        print("the namespace's network could not be made: %s" % failure, file=sys.stderr)
        return None
    return dict(os.environ, **environment)


def on_own_xvfb(command, env):
    """Runs the command on an Xvfb of its own; gives the command's status."""
    if not shutil.which("Xvfb"):
        print("Xvfb is not installed: skipped", flush=True)
        return SKIPPED
    work = tempfile.mkdtemp(prefix="bixo-xvfb-")
    read_end, write_end = os.pipe()
    processes = []

    def stopped(signal_number, _frame):
        raise KeyboardInterrupt("signal %d" % signal_number)
    signal.signal(signal.SIGTERM, stopped)
    try:
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                 XVFB_SCREEN, "-nolisten", "tcp"], pass_fds=(write_end,),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        processes.append(xvfb)
        os.close(write_end)
        write_end = None
        # A bounded wait for the number: the pipe reads empty at once should Xvfb end first.
        readable, _, _ = select.select([read_end], [], [], XVFB_START_S)
        number = os.read(read_end, 64).decode().strip() if readable else ""
        if not number.split("\n")[0].isdigit():
            print("Xvfb did not start within %d s" % XVFB_START_S, file=sys.stderr)
            return 1
        env = dict(env, DISPLAY=":" + number.split("\n")[0], QT_QPA_PLATFORM="xcb",
                   XDG_RUNTIME_DIR=work)
        program = subprocess.Popen(command, env=env)
        processes.append(program)
        return program.wait()
    except KeyboardInterrupt:
        return 1
    finally:
        if write_end is not None:
            os.close(write_end)
        os.close(read_end)
        stop_processes(list(reversed(processes)))
        shutil.rmtree(work, ignore_errors=True)


def main(argv):
    options = parse(argv)
    if options.namespace and not options.inside:
        return into_namespace(options, argv)
    env = dict(os.environ)
    if options.namespace:
        env = set_up_network(options.namespace)
        if env is None:
            return 1
    if options.xvfb:
        return on_own_xvfb(options.command, env)
    sys.stdout.flush()
    os.execvpe(options.command[0], options.command, env)
    return 1  # not reached


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
