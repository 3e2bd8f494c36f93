#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that each folder includes only the layers below it, and that the pure layers include no
# Qt header. Prints every include that breaks the rule and exits non-zero if there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

layers=(core play protocol game link ui app)
declare -A allowed=(
    [core]="core"
    [play]="core play"
    [protocol]="core protocol"
    [game]="core play protocol game"
    [link]="core protocol link"
    [ui]="core play protocol game link ui"
    [app]="core play protocol game link ui app"
)
pure_layers=(core play protocol game)

# The folder that holds each of the project's headers.
declare -A home
for layer in "${layers[@]}"; do
    for header in "$layer"/*.h; do
        [ -e "$header" ] && home[$(basename "$header")]=$layer
    done
done

broken=0
for layer in "${layers[@]}"; do
    for file in "$layer"/*.h "$layer"/*.cpp; do
        [ -e "$file" ] || continue
        while IFS= read -r included; do
            owner=${home[$included]:-}
            if [ -n "$owner" ] && [[ " ${allowed[$layer]} " != *" $owner "* ]]; then
                echo "$file includes $included of $owner/, which $layer/ may not use"
                broken=1
            fi
        done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
        if [[ " ${pure_layers[*]} " == *" $layer "* ]] && grep -Eq '^#include <Q|^#include <qt' "$file"; then
            echo "$file includes a Qt header, which $layer/ may not use"
            broken=1
        fi
    done
done
exit $broken
