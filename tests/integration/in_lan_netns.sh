#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a command inside a new network namespace that holds a small network of its own: the
# loopback and one veth pair, both ends up with an IPv4 address each and IPv6 link-local ones,
# so that the multicast groups the LAN beacon uses can be joined and sent to, and nothing of it
# leaves the namespace. Exits with 77, which the test counts as skipped, where the system allows
# no such namespace.
# Usage: in_lan_netns.sh COMMAND [ARGUMENT...]
here=$(dirname "$0")
. "$here/network_namespace.sh"
here=$here exec $unshare sh -ec '
ip link set lo up
# Link-local IPv6 addresses are usable at once, without the second of duplicate detection.
sysctl -q -w net.ipv6.conf.default.accept_dad=0 2>/dev/null || true
ip link add bixolan0 type veth peer name bixolan1
ip addr add 10.77.0.1/24 dev bixolan0
ip addr add 10.77.0.2/24 dev bixolan1
"$here"/veth_pair_up.sh bixolan0 bixolan1
exec "$@"' sh "$@"
