#!/usr/bin/env bash
# Runs a command on a display of its own (Xvfb picks a free one and says which), then ends Xvfb.
# Usage: sous_xvfb.sh <command> [arguments...]
set -euo pipefail
racine=$(mktemp -d)
xvfb=""
finir() {
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    fi
    rm -rf "$racine"
}
trap finir EXIT
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3> "$racine/affichage" 2> "$racine/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$racine/affichage" ] && break; sleep 0.1; done
[ -s "$racine/affichage" ] || { echo "FAIL: Xvfb did not start"; cat "$racine/xvfb.log"; exit 1; }
DISPLAY=":$(cat "$racine/affichage")" "$@"
