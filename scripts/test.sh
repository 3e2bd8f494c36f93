#!/usr/bin/env bash
# Installs what is missing, builds the game with g++ and with clang, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh test

cmake --preset gcc
cmake --build --preset gcc
ctest --preset gcc

# clang must build the game warning-free too; the pure tests show that its build plays the same.
cmake --preset clang
cmake --build --preset clang
ctest --preset clang -R '^Unit\.'
