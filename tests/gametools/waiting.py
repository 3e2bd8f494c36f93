# SPDX-License-Identifier: MIT
"""The one way the tests and the benchmark wait for something: polling, always with a deadline."""

import time


def wait_for(what, timeout, step=0.05, pause=time.sleep):
    """Polls until what() gives something true, and gives that; None after the timeout. `pause`
    sleeps between polls, so that a caller can make the wait end early when its run is stopped."""
    deadline = time.monotonic() + timeout
    while True:
        result = what()
        if result:
            return result
        if time.monotonic() >= deadline:
            return None
        pause(step)
