#!/usr/bin/env bash
# Installs what is missing, builds the game with clang and with g++, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh test

# A short fuzzing run over what the other player can send.
cmake --preset fuzz
cmake --build --preset fuzz
build/fuzz/fuzz/message_stream_fuzz -dict=fuzz/messages.dict -max_total_time=15 \
    -print_final_stats=1 2>&1 | tail -n 12

# clang must build the game warning-free too; the pure tests show that its build plays the same.
cmake --preset clang
cmake --build --preset clang
ctest --preset clang -R '^Unit\.'

cmake --preset gcc
cmake --build --preset gcc
ctest --preset gcc
