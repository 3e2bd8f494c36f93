#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a command inside a new network namespace, which has no route to anywhere, so that a name
# lookup in it reaches no resolver. Exits with 77, which the test counts as skipped, where the
# system allows no such namespace.
if unshare -n true 2>/dev/null; then
    exec unshare -n "$@"
elif unshare -rn true 2>/dev/null; then
    exec unshare -rn "$@"
fi
echo "no network namespace may be made here (unshare -n is not permitted): skipped"
exit 77
