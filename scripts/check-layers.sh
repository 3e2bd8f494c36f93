#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that each folder uses only the layers below it, both in its include lines (which name
# the layer: "protocol/messages.h") and in its CMake target's link line, and that the pure layers
# use no Qt; a room of a layer (reach/lan, reach/router, …) uses the layer's own files and its
# own room's, never another room's. Prints every line that breaks the rule and exits non-zero if
# there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

layers=(core play protocol game link reach ui app)
declare -A allowed=(
    [core]="core"
    [play]="core play"
    [protocol]="core protocol"
    [game]="core play protocol game"
    [link]="core protocol link"
    [reach]="core protocol link reach"
    [ui]="core play protocol game link reach ui"
    [app]="core play protocol game link reach ui app"
)
pure_layers=(core play protocol game)

is_layer() { [[ " ${layers[*]} " == *" $1 "* ]]; }
may_use() { [[ " ${allowed[$1]} " == *" $2 "* ]]; }

# The room that a path inside a layer lies in ("reach/router/upnp_calls.h" lies in router), or
# nothing for the layer's own files.
room_of() {
    local inside=${1#*/}
    if [[ "$inside" == */* ]]; then echo "${inside%%/*}"; fi
}

broken=0
for layer in "${layers[@]}"; do
    [ -d "$layer" ] || continue
    for file in "$layer"/*.h "$layer"/*.cpp "$layer"/*/*.h "$layer"/*/*.cpp; do
        [ -e "$file" ] || continue
        room=$(room_of "$file")
        while IFS= read -r included; do
            if [[ "$included" != */* ]]; then
                echo "$file includes \"$included\" without naming its layer"
                broken=1
                continue
            fi
            owner=${included%%/*}
            if is_layer "$owner" && ! may_use "$layer" "$owner"; then
                echo "$file includes $included of $owner/, which $layer/ may not use"
                broken=1
            elif [ "$owner" = "$layer" ]; then
                included_room=$(room_of "$included")
                if [ -n "$included_room" ] && [ "$included_room" != "$room" ]; then
                    echo "$file includes $included of the room $layer/$included_room/, which it may not use"
                    broken=1
                fi
            fi
        done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
        if [[ " ${pure_layers[*]} " == *" $layer "* ]] && grep -Eq '^#include <Q|^#include <qt' "$file"; then
            echo "$file includes a Qt header, which $layer/ may not use"
            broken=1
        fi
    done

    # Every word of the layer's link lines that names a layer or Qt must be allowed to it.
    linked=$(sed -n '/target_link_libraries(/,/)/p' "$layer"/CMakeLists.txt "$layer"/*/CMakeLists.txt 2>/dev/null |
        tr -s ' ()\n' '\n' | grep -Ev '^(target_link_libraries|PUBLIC|PRIVATE|INTERFACE)?$' || true)
    for library in $linked; do
        if is_layer "$library" && ! may_use "$layer" "$library"; then
            echo "$layer/CMakeLists.txt links $library/, which $layer/ may not use"
            broken=1
        elif [[ "$library" == Qt6::* ]] && [[ " ${pure_layers[*]} " == *" $layer "* ]]; then
            echo "$layer/CMakeLists.txt links $library, which $layer/ may not use"
            broken=1
        fi
    done
done
exit $broken
