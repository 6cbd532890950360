#!/usr/bin/env bash
# Starts the console under Xvfb at 1920x1080 and saves a screenshot.
# Usage: scripts/capture_ecran.sh [build directory] [output.png]
set -euo pipefail
cd "$(dirname "$0")/.."
construction=$(realpath "${1:-build}")
sortie=$(realpath -m "${2:-capture.png}")
export construction sortie
tests/xvfb_affichage.sh -screen 0 1920x1080x24 -- bash -c '
    "$construction/pxr30_hmi" > /dev/null &
    programme=$!
    trap "kill \$programme 2>/dev/null; wait \$programme 2>/dev/null" EXIT
    for _ in $(seq 100); do
        fenetre=$(xdotool search --name "PXR30 HMI" 2>/dev/null | head -n 1) && [ -n "$fenetre" ] && break
        sleep 0.1
    done
    # Without a window manager, maximizing does not resize.
    xdotool windowsize "$fenetre" 1920 1080
    sleep 1
    /usr/bin/import -window root "$sortie"
'
echo "$sortie"
