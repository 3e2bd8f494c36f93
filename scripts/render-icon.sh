#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Renders the 64 px PNG of the game's icon from its SVG; run it after every change to the SVG
# and commit both. The PNG is committed so that building the game needs no SVG renderer.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh icon
rsvg-convert --width 64 --height 64 --output data/io.github.bixo.Bixo.png data/io.github.bixo.Bixo.svg
