#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a command inside a new network namespace, which has no route to anywhere, so that a name
# lookup in it reaches no resolver and a connection reaches nobody. The first argument, "up" or
# "down", says whether the namespace's loopback is brought up first. Exits with 77, which the
# test counts as skipped, where the system allows no such namespace.
# Usage: in_empty_netns.sh up|down COMMAND [ARGUMENT...]
loopback=$1
shift
if unshare -n true 2>/dev/null; then
    unshare=unshare\ -n
elif unshare -rn true 2>/dev/null; then
    unshare=unshare\ -rn
else
    echo "no network namespace may be made here (unshare -n is not permitted): skipped"
    exit 77
fi
if [ "$loopback" = up ]; then
    exec $unshare sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
exec $unshare "$@"
