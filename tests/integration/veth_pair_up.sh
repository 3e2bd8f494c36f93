#!/bin/sh
# SPDX-License-Identifier: MIT
# Run inside a test's own network namespace: brings up both ends of a veth pair and waits, at most
# five seconds, until both carry traffic, so that the test that follows can use them at once.
# Usage: veth_pair_up.sh END0 END1
ip link set "$1" up || exit 1
ip link set "$2" up || exit 1
tries=0
until ip link show "$1" | grep -q LOWER_UP && ip link show "$2" | grep -q LOWER_UP; do
    tries=$((tries + 1))
    [ $tries -gt 50 ] && { echo "the veth pair did not come up" >&2; exit 1; }
    sleep 0.1
done
