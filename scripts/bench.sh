#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks and runs them: the cost of the game's pure code,
# then the pace of a real game over loopback TCP.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh bench
cmake --preset gcc
cmake --build --preset gcc --target loop_bench pace_bench
build/gcc/bench/loop_bench
build/gcc/bench/pace_bench
