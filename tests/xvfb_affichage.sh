#!/usr/bin/env bash
# Runs a command on an Xvfb display of its own and ends the server afterwards. The server picks a
# free display itself and reports it (-displayfd): two runs started at the same moment cannot take
# the same display, as two servers probing for a free one can.
# Usage: xvfb_affichage.sh [Xvfb arguments...] -- command [arguments...]
set -euo pipefail
arguments=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    arguments+=("$1")
    shift
done
if [ $# -lt 2 ]; then
    echo "usage: $0 [Xvfb arguments...] -- command [arguments...]" >&2
    exit 2
fi
shift

dossier=$(mktemp -d)
xvfb=""
finir() {
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    fi
    rm -rf "$dossier"
}
trap finir EXIT

Xvfb -displayfd 3 -nolisten tcp "${arguments[@]}" 3> "$dossier/affichage" 2> "$dossier/xvfb.log" &
xvfb=$!
# Xvfb writes the display's number once it listens.
for _ in $(seq 200); do
    [ -s "$dossier/affichage" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.05
done
if [ ! -s "$dossier/affichage" ]; then
    echo "FAIL: Xvfb did not start" >&2
    cat "$dossier/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$(head -n1 "$dossier/affichage")"
# Not exec: the server is ended once the command is done, whatever its result.
code=0
"$@" || code=$?
exit "$code"
