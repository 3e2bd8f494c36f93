#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds the Debian package from debian/ with dpkg-buildpackage, puts
# bixo_*.deb and its -dbgsym in build/package/ and has lintian check them; ends with a failure
# when lintian finds an error or a warning.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh package
as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y ./

dpkg-buildpackage -us -uc -b --post-clean
# dpkg-buildpackage leaves its results beside the source folder; they are moved to one place.
version=$(dpkg-parsechangelog -S Version)
architecture=$(dpkg-architecture -q DEB_HOST_ARCH)
mkdir -p build/package
rm -f build/package/bixo*
for name in "bixo_${version}_${architecture}.deb" "bixo-dbgsym_${version}_${architecture}.deb" \
        "bixo_${version}_${architecture}.buildinfo" "bixo_${version}_${architecture}.changes"; do
    mv "../$name" build/package/
done

echo "Checking build/package/bixo_${version}_${architecture}.changes"
lintian --pedantic -I -E --fail-on error,warning \
    "build/package/bixo_${version}_${architecture}.changes"
echo "Install it with: sudo apt-get install ./build/package/bixo_${version}_${architecture}.deb"
