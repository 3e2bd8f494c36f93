#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build
cmake --preset gcc
cmake --build --preset gcc

echo "The game's windows are not built yet: there is no program to start so far." >&2
echo "What exists is the game's rules, which 'scripts/test.sh' exercises." >&2
exit 1
