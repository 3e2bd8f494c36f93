#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a command on an X server of its own: an Xvfb on the first free display, reached through
# its socket file only, with Qt's X platform. The Xvfb is stopped when the command ends. Exits
# with 77, which the test counts as skipped, where Xvfb is not installed.
# Usage: on_own_xvfb.sh COMMAND [ARGUMENT...]
if ! command -v Xvfb >/dev/null 2>&1; then
    echo "Xvfb is not installed: skipped"
    exit 77
fi
work=$(mktemp -d) || exit 1
# Xvfb writes its display number to the descriptor once it accepts connections.
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" </dev/null >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
waited=0
while ! grep -q '^[0-9]' "$work/display" 2>/dev/null; do
    if [ "$waited" -ge 100 ] || ! kill -0 "$xvfb" 2>/dev/null; then
        echo "Xvfb did not start within 10 s"
        exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
done
DISPLAY=:$(head -n 1 "$work/display") QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work "$@"
