#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds the game and the benchmarks with the gcc preset and runs them:
# the cost of the game's pure code, the pace of a game in one process, then two real copies of
# the game beside the busy reference loop (bench/two_copies.py).
#
# Usage: scripts/bench.sh [--quick] [--check] [--profile] [more options for bench/two_copies.py]
#   --quick    short runs (5 s per condition, a 1-minute memory run)
#   --check    exit non-zero when a goal of docs/performance.md is missed
#   --profile  also profile the server under callgrind while both pointers move
set -euo pipefail
cd "$(dirname "$0")/.."

quick=()
passed=()
only="play,latency,memory,startup"
for argument in "$@"; do
    case "$argument" in
        --quick) quick=(--quick) ;;
        --profile) only="$only,profile" ;;
        *) passed+=("$argument") ;;
    esac
done

scripts/install-deps.sh bench
cmake --preset gcc
cmake --build --preset gcc --target bixo loop_bench pace_bench reference_loop
if [ ${#quick[@]} -eq 0 ]; then
    build/gcc/bench/loop_bench
    build/gcc/bench/pace_bench
fi
# Debian's own python3, which has python3-xlib.
exec /usr/bin/python3 bench/two_copies.py build/gcc/app/bixo build/gcc/bench/reference_loop \
    "${quick[@]}" --only "$only" "${passed[@]}"
