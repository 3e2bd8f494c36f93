# SPDX-License-Identifier: MIT
"""A port for a copy of the game to listen on."""

import socket


def free_port():
    """A TCP port that was free on every address of this machine, where the server listens."""
    with socket.socket() as probe:
        probe.bind(("0.0.0.0", 0))
        return probe.getsockname()[1]
