#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a command inside a new network namespace whose veth pair carries the kinds of address that
# a machine can have: a private IPv4 one, a link-local IPv4 one, a global-looking and a
# unique-local IPv6 one, a deprecated IPv6 one (preferred lifetime 0) and the link-local IPv6 ones
# that every interface gets. Nothing leaves the namespace. Exits with 77, which the test counts as
# skipped, where the system allows no such namespace.
# Usage: in_address_netns.sh COMMAND [ARGUMENT...]
here=$(dirname "$0")
. "$here/network_namespace.sh"
BIXO_ADDRESS_NAMESPACE=1 here=$here exec $unshare sh -ec '
ip link set lo up
sysctl -q -w net.ipv6.conf.default.accept_dad=0 2>/dev/null || true
ip link add bixoaddr0 type veth peer name bixoaddr1
ip addr add 10.78.0.1/24 dev bixoaddr0
ip addr add 169.254.7.1/16 dev bixoaddr1
ip addr add 2001:db8:77::1/64 dev bixoaddr0 nodad
ip addr add fd00:77::2/64 dev bixoaddr0 nodad
ip addr add fd00:77::3/64 dev bixoaddr0 nodad preferred_lft 0
"$here"/veth_pair_up.sh bixoaddr0 bixoaddr1
exec "$@"' sh "$@"
