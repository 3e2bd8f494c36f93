#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, fuzzes what the other player or the network can send, builds the
# game with clang, with clang's sanitizers and with g++, and runs every test through CTest: the
# sanitized build's suite under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer,
# then the plain g++ build's, which also plays the slow games in networks of namespaces (label
# namespace-game: twenty games over a link like the internet's, the games on a LAN, the IPv4 and
# IPv6 routers in a home network, the games through a relay behind a carrier NAT). Those need
# root; without it they are skipped and the last line says how to play them. Nothing is written
# into the source tree. The last line says whether everything passed, or which stage failed.
set -euo pipefail
cd "$(dirname "$0")/.."

stage="the check for localhost"
finished=""
on_exit() {
    local status=$?
    if [ -n "$finished" ]; then
        echo "$finished"
    else
        echo "Tests failed: $stage did not pass (status $status)." >&2
    fi
}
trap on_exit EXIT

# The link's tests connect to the host name localhost, which every Debian system's /etc/hosts
# names; a root made by hand may lack it.
if ! getent hosts localhost >/dev/null; then
    echo "localhost does not resolve here: /etc/hosts needs the lines '127.0.0.1 localhost' and" \
        "'::1 localhost', which the tests connect to." >&2
    exit 1
fi

stage="installing the test dependencies"
scripts/install-deps.sh test

# A bounded fuzzing run of each target from its seed corpus; any crash or sanitizer report fails.
# What the fuzzer adds to the corpus stays in the build folder.
stage="the fuzzing build"
cmake --preset fuzz
cmake --build --preset fuzz
fuzz_runs=("message_stream_fuzz 40 -dict=fuzz/messages.dict" "readable_name_fuzz 20"
    "lan_beacon_fuzz 20" "pcp_answer_fuzz 20" "stun_message_fuzz 20" "http_response_fuzz 20")
for run in "${fuzz_runs[@]}"; do
    read -r target seconds options <<<"$run"
    stage="fuzzing $target"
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

# clang must build the game warning-free too; the sanitized clang build runs the whole suite but
# the namespace games, which the plain build plays.
stage="the clang build"
cmake --preset clang
cmake --build --preset clang
stage="the sanitizer build"
cmake --preset asan
cmake --build --preset asan
stage="the sanitizer suite (ctest --preset asan)"
ctest --preset asan

stage="the g++ build"
cmake --preset gcc
cmake --build --preset gcc
stage="the plain suite (ctest --preset gcc)"
ctest --preset gcc

if [ "$(id -u)" -eq 0 ]; then
    finished="All tests passed: fuzzing, clang build, sanitizer and plain suites, the namespace games included."
else
    finished="All tests passed: fuzzing, clang build, sanitizer and plain suites; the namespace games need root and were skipped: run sudo ctest --preset gcc -L namespace-game in $PWD."
fi
