# SPDX-License-Identifier: MIT
# Sourced by the scripts that run a test inside a network namespace of its own: sets $unshare to
# the command that makes one here, as root or as a user with a user namespace, or exits with 77,
# which the test counts as skipped, where the system allows neither.
if unshare -n true 2>/dev/null; then
    unshare=unshare\ -n
elif unshare -rn true 2>/dev/null; then
    unshare=unshare\ -rn
else
    echo "no network namespace may be made here (unshare -n is not permitted): skipped"
    exit 77
fi
