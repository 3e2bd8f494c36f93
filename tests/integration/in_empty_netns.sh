#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a command inside a new network namespace, which has no route to anywhere, so that a name
# lookup in it reaches no resolver and a connection reaches nobody. The first argument, "up" or
# "down", says whether the namespace's loopback is brought up first. Exits with 77, which the
# test counts as skipped, where the system allows no such namespace.
# Usage: in_empty_netns.sh up|down COMMAND [ARGUMENT...]
loopback=$1
shift
. "$(dirname "$0")/network_namespace.sh"
if [ "$loopback" = up ]; then
    exec $unshare sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
exec $unshare "$@"
