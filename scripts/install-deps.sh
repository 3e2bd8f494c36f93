#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that the game needs and that are missing; does nothing when all
# are there. Usage: install-deps.sh build|test|bench|package|icon
set -euo pipefail

# qt6-wayland is Qt's Wayland platform, for a desktop without XWayland.
build_packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-qpa-plugins qt6-wayland libxcb1-dev
    libx11-dev fonts-dejavu-core libnatpmp-dev libminiupnpc-dev)
# The end-to-end tests follow the game as a screen reader does, over AT-SPI on buses of their own.
test_packages=(clang libgtest-dev libclang-rt-14-dev xvfb xdotool python3-xlib python3-pil
    desktop-file-utils appstream groff-base nettle-dev dbus at-spi2-core python3-gi
    gir1.2-atspi-2.0)
# The games over a delayed, jittered and lossy link between network namespaces.
lossy_link_packages=(vde-switch vde-wirefilter nftables tcpdump iputils-ping iproute2 procps
    python3-dpkt)
# A home router in a network namespace, the tools that look at its port mappings and pinholes,
# and the capture of the games across it.
router_packages=(miniupnpd miniupnpd-nftables miniupnpc natpmpc nftables tcpdump python3-dpkt
    iputils-ping)
# The TURN server that the relay games run in a namespace of their own, and the buses through
# which they read the host's field as a screen reader does.
relay_packages=(coturn dbus at-spi2-core python3-gi gir1.2-atspi-2.0)
bench_packages=(libbenchmark-dev pkg-config)
# What bench/two_copies.py needs to play two copies, load the machine, count system calls and
# profile the game.
bench_run_packages=(xvfb xdotool python3-xlib python3-pil stress-ng valgrind linux-perf
    weston dbus at-spi2-core python3-gi gir1.2-atspi-2.0)
package_packages=(dpkg-dev debhelper file lintian desktop-file-utils appstream)
icon_packages=(librsvg2-bin)

case "${1:-build}" in
    build) wanted=("${build_packages[@]}") ;;
    test) wanted=("${build_packages[@]}" "${test_packages[@]}" "${bench_packages[@]}"
        "${lossy_link_packages[@]}" "${router_packages[@]}" "${relay_packages[@]}") ;;
    bench) wanted=("${build_packages[@]}" "${bench_packages[@]}" "${bench_run_packages[@]}") ;;
    package) wanted=("${build_packages[@]}" "${package_packages[@]}") ;;
    icon) wanted=("${icon_packages[@]}") ;;
    *) echo "usage: $0 build|test|bench|package|icon" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
        echo "These Debian packages are missing: ${missing[*]}" >&2
        echo "Installing them needs root, and sudo is not here. As root, run:" >&2
        echo "  $(realpath "$0") ${1:-build}" >&2
        exit 1
    fi
    as_root=(sudo)
fi
echo "Installing ${missing[*]}"
# miniupnpd's package would start its daemon on this machine's own network; it only ever runs
# inside the namespaces that the router test makes.
echo 'miniupnpd miniupnpd/start_daemon boolean false' | "${as_root[@]}" debconf-set-selections
# coturn's package starts its daemon, on /etc/turnserver.conf's defaults, where systemd runs, and
# enables it for every boot; it only ever runs inside the relay test's namespaces. A policy-rc.d
# of our own, while none is there, keeps it from starting, and it is disabled after.
policy=/usr/sbin/policy-rc.d
own_policy=
if [[ " ${missing[*]} " == *" coturn "* ]] && [ ! -e "$policy" ]; then
    printf '#!/bin/sh\ncase " $* " in *" coturn "*) exit 101 ;; esac\nexit 0\n' |
        "${as_root[@]}" tee "$policy" >/dev/null
    "${as_root[@]}" chmod 755 "$policy"
    own_policy=yes
fi
"${as_root[@]}" apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends "${missing[@]}"
if [ -n "$own_policy" ]; then
    "${as_root[@]}" rm -f "$policy"
fi
if [[ " ${missing[*]} " == *" coturn "* ]]; then
    "${as_root[@]}" deb-systemd-helper disable coturn.service >/dev/null 2>&1 || true
    "${as_root[@]}" update-rc.d coturn disable >/dev/null 2>&1 || true
fi
