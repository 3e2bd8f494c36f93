#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds the game as a Debian package (build/package/bixo_*.deb) and
# has lintian check it; ends with a failure when lintian finds an error.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh package
cmake --preset package
cmake --build --preset package
(cd build/package && rm -f bixo_*.deb && cpack -G DEB)

deb=$(ls build/package/bixo_*.deb)
echo "Checking $deb"
lintian --info --fail-on error "$deb"
echo "Install it with: sudo apt-get install ./$deb"
