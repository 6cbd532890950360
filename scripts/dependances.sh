#!/usr/bin/env bash
# Installs the Debian 12 packages the console needs (and, with --tests, what its tests need).
set -euo pipefail

paquets=(cmake g++ make qt6-base-dev qt6-serialport-dev qt6-charts-dev qt6-qpa-plugins libgl-dev fonts-dejavu-core)
if [[ "${1:-}" == "--tests" ]]; then
    # fonts-droid-fallback: CJK glyphs for the monitor's layout tests (Arabic and Hebrew are DejaVu's).
    paquets+=(xvfb xauth xdotool imagemagick clang-14 libclang-rt-14-dev dpkg-dev file
              lintian appstream desktop-file-utils man-db dbus-daemon at-spi2-core fonts-droid-fallback)
fi

manquants=()
for paquet in "${paquets[@]}"; do
    dpkg-query -W -f='${Status}' "$paquet" 2>/dev/null | grep -q "install ok installed" || manquants+=("$paquet")
done
if ((${#manquants[@]})); then
    sudo=""
    [[ $(id -u) -ne 0 ]] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${manquants[@]}"
fi
