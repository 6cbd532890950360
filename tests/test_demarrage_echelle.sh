#!/usr/bin/env bash
# Starts the real program, and the window fed by a motor on a pseudo-terminal, under Xvfb on scaled
# desktops (125 %, 200 %, a 150 % font DPI, a per-screen factor). The program must live and print
# its start-up lines: on a scaled X display a first paint that finds no paint device crashes it,
# which only the real program started this way shows. The window fed by a motor must show the last
# line, and its monitor, full of text, the very pixels a translucent view shows at that scale (the
# see-through's other cases, scrolling, a change of screen or style, are tried by
# test_pixels_moniteur). Every process started here is ended by its PID.
# Usage: test_demarrage_echelle.sh <program> <fenetre_sous_flux>
set -euo pipefail
programme_bin=$(realpath "$1")
flux_bin=$(realpath "$2")
racine=$(realpath "$(mktemp -d)")
xvfb="" programme=""
finir() {
    for pid in $programme $xvfb; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$racine"
}
trap finir EXIT

# A display of its own; Xvfb writes its number once it listens.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3> "$racine/affichage" 2> "$racine/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$racine/affichage" ] && break; sleep 0.1; done
[ -s "$racine/affichage" ] || { echo "FAIL: Xvfb did not start"; cat "$racine/xvfb.log"; exit 1; }
export DISPLAY=":$(cat "$racine/affichage")" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$racine"
mkdir -p "$racine/etat" "$racine/config"
export XDG_STATE_HOME="$racine/etat" XDG_CONFIG_HOME="$racine/config"

echecs=0
for reglage in QT_SCALE_FACTOR=1.25 QT_SCALE_FACTOR=2 QT_FONT_DPI=144 QT_SCREEN_SCALE_FACTORS=2; do
    sortie="$racine/sortie.txt"
    # exec: $! is the program itself.
    (cd "$racine" && exec env "$reglage" "$programme_bin" > "$sortie" 2> "$racine/erreurs.txt") &
    programme=$!
    vivant=1
    for _ in $(seq 30); do
        kill -0 "$programme" 2>/dev/null || { vivant=0; break; }
        sleep 0.1
    done
    # Two seconds more after the first paint's timers have run.
    sleep 2
    kill -0 "$programme" 2>/dev/null || vivant=0
    kill "$programme" 2>/dev/null || true
    wait "$programme" 2>/dev/null || true
    programme=""
    if [ "$vivant" -ne 1 ] || ! grep -q "^Répertoire de travail défini: " "$sortie"; then
        echo "FAIL: $reglage: the program died or printed no start-up lines"
        cat "$sortie" "$racine/erreurs.txt"
        echecs=$((echecs + 1))
    else
        echo "ok: $reglage: the program started and kept running"
    fi

    (cd "$(dirname "$programme_bin")" && exec env "$reglage" "$flux_bin" 3 > "$sortie" 2> "$racine/erreurs.txt") &
    programme=$!
    code=0
    wait "$programme" || code=$?
    programme=""
    if [ "$code" -eq 0 ]; then
        echo "ok: $reglage: $(tr '\n' ' ' < "$sortie")"
    else
        echo "FAIL: $reglage: the window fed by a motor died, lost lines or showed another see-through"
        cat "$sortie" "$racine/erreurs.txt"
        echecs=$((echecs + 1))
    fi
done
exit $((echecs > 0))
