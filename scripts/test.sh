#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, fuzzes what the other player or the network can send, builds the
# game with clang and with g++, and runs every test: under AddressSanitizer,
# UndefinedBehaviorSanitizer and LeakSanitizer with clang, plainly with g++, twenty games over a
# link like the internet's, the games on a network of namespaces, the router tests in a home
# network of namespaces, and the games through a relay behind a carrier NAT.
set -euo pipefail
cd "$(dirname "$0")/.."

# The link's tests connect to the host name localhost, which every Debian system's /etc/hosts
# names; a root made by hand may lack it.
if ! getent hosts localhost >/dev/null; then
    echo "localhost does not resolve here: /etc/hosts needs the lines '127.0.0.1 localhost' and" \
        "'::1 localhost', which the tests connect to." >&2
    exit 1
fi

scripts/install-deps.sh test

# A bounded fuzzing run of each target from its seed corpus; any crash or sanitizer report fails.
# What the fuzzer adds to the corpus stays in the build folder.
cmake --preset fuzz
cmake --build --preset fuzz
fuzz_runs=("message_stream_fuzz 40 -dict=fuzz/messages.dict" "readable_name_fuzz 20"
    "lan_beacon_fuzz 20" "pcp_answer_fuzz 20" "stun_message_fuzz 20" "http_response_fuzz 20")
for run in "${fuzz_runs[@]}"; do
    read -r target seconds options <<<"$run"
    found=build/fuzz/corpus/$target
    log=build/fuzz/$target.log
    mkdir -p "$found"
    if ! build/fuzz/fuzz/"$target" ${options:-} -max_total_time="$seconds" -rss_limit_mb=512 \
        -print_final_stats=1 -artifact_prefix=build/fuzz/"$target"- \
        "$found" fuzz/corpus/"$target" >"$log" 2>&1; then
        tail -n 60 "$log"
        echo "Fuzzing $target found a fault; the input is in build/fuzz/$target-*" >&2
        exit 1
    fi
    echo "$target: $(grep -E '^#[0-9]+[[:space:]]+DONE' "$log")"
done

# clang must build the game warning-free too; the sanitized clang build runs the whole suite.
cmake --preset clang
cmake --build --preset clang
cmake --preset asan
cmake --build --preset asan
ctest --preset asan

cmake --preset gcc
cmake --build --preset gcc
ctest --preset gcc

# The network namespaces of the lossy-link games need the administrator's rights.
namespace_games=(
    "/usr/bin/python3 tests/lossy/lossy_link_games.py build/gcc/app/bixo"
    "/usr/bin/python3 tests/lan/lan_games.py build/gcc/app/bixo"
    "/usr/bin/python3 tests/router/router_games.py build/gcc/app/bixo build/gcc/tests/router/router_probe")
as_root=()
if [ "$(id -u)" -ne 0 ]; then
    # As root, ctest has played the IPv6 router games and the relay games already; without root
    # it skipped them.
    namespace_games+=(
        "/usr/bin/python3 tests/router/ipv6_router_games.py build/gcc/app/bixo build/gcc/tests/router/router_probe"
        "/usr/bin/python3 tests/relay/relay_games.py build/gcc/app/bixo")
    if ! command -v sudo >/dev/null; then
        echo "The games in network namespaces need root, and sudo is not here. As root, run in $PWD:" >&2
        printf '  %s\n' "${namespace_games[@]}" >&2
        exit 1
    fi
    as_root=(sudo)
fi
for game in "${namespace_games[@]}"; do
    # Each line is a command and its arguments, none of which holds a space.
    read -ra command <<<"$game"
    "${as_root[@]}" "${command[@]}"
done
