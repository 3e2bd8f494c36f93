# SPDX-License-Identifier: MIT
"""What the end-to-end test, the lossy-link games and the two-copy benchmark share to run the
game as players do: an X desktop to run copies on, bounded waits, a reaper for what they start,
a free port, and for the lossy-link games the network namespaces and the packet captures."""
