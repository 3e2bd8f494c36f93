#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds the game and the benchmarks with the gcc preset and runs them:
# the cost of the game's pure code, the pace of a game in one process, then two real copies of
# the game beside the floor loop and the busy reference loop (bench/two_copies.py).
#
# Usage: scripts/bench.sh [--quick] [--check] [--profile] [--counts [--no-callgrind]]
#                         [more options for bench/two_copies.py]
#   --quick         short runs (5 s per condition, one round, a 1-minute memory run)
#   --check         exit non-zero when a goal of docs/performance.md is missed
#   --profile       also profile the server under callgrind while both pointers move
#   --counts        only the per-tick counts: 10 s with both pointers moving, one round, and the
#                   servers under callgrind; --also BIXO counts another build beside this one
#   --no-callgrind  with --counts, leave out the callgrind runs
set -euo pipefail
cd "$(dirname "$0")/.."

quick=()
passed=()
only="play,instructions,latency,memory,startup"
counts=false
callgrind=true
for argument in "$@"; do
    case "$argument" in
        --quick) quick=(--quick) ;;
        --profile) only="$only,profile" ;;
        --counts) counts=true ;;
        --no-callgrind) callgrind=false ;;
        *) passed+=("$argument") ;;
    esac
done
if $counts; then
    only="play"
    $callgrind && only="$only,instructions"
    # Options given after these win, as the last of the same option does.
    passed=(--conditions moving --rounds 1 --seconds 10 --callgrind-seconds 10 "${passed[@]}")
elif ! $callgrind; then
    only="${only/,instructions/}"
fi

scripts/install-deps.sh bench
# perf counts system calls through a tracepoint, which needs tracefs.
if [ ! -d /sys/kernel/tracing/events ]; then
    if [ "$(id -u)" -eq 0 ]; then
        mount -t tracefs nodev /sys/kernel/tracing
    else
        echo "tracefs is not mounted: sudo mount -t tracefs nodev /sys/kernel/tracing" >&2
        exit 1
    fi
fi
cmake --preset gcc
cmake --build --preset gcc --target bixo loop_bench pace_bench reference_loop floor_loop \
    bixo_alloc_counter
if [ ${#quick[@]} -eq 0 ] && ! $counts; then
    build/gcc/bench/loop_bench
    build/gcc/bench/pace_bench
fi
# Debian's own python3, which has python3-xlib.
exec /usr/bin/python3 bench/two_copies.py build/gcc/app/bixo build/gcc/bench/reference_loop \
    build/gcc/bench/floor_loop "${quick[@]}" --only "$only" "${passed[@]}"
