#!/usr/bin/env bash
# The README's picture of the keyboard looks: the real program at scale 1 under Xvfb, as it starts
# (every gated control disabled, the port list focused) and, beside it, connected to a motor on a
# pty with the focus on Start (bench/vitrine, built with the tests).
# Usage: scripts/capture_clavier.sh [build directory] [output.png]
set -euo pipefail
moi=$(realpath "$0")
cd "$(dirname "$0")/.."
construction=$(realpath "${1:-build-tests}")
sortie=$(realpath -m "${2:-docs/clavier.png}")
# On a display of its own, which the wrapper ends afterwards.
if [ -z "${PXR30_CAPTURE_SOUS_XVFB:-}" ]; then
    PXR30_CAPTURE_SOUS_XVFB=1 exec tests/xvfb_affichage.sh -screen 0 1920x1080x24 -- "$moi" "$construction" "$sortie"
fi
racine=$(mktemp -d)
programme=""
finir() {
    if [ -n "$programme" ]; then
        kill "$programme" 2>/dev/null || true
        wait "$programme" 2>/dev/null || true
    fi
    rm -rf "$racine"
}
trap finir EXIT
export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$racine"
export XDG_STATE_HOME="$racine/etat" XDG_CONFIG_HOME="$racine/config"
(cd "$construction" && exec ./pxr30_hmi > /dev/null 2>&1) &
programme=$!
fenetre=""
for _ in $(seq 100); do
    fenetre=$(xdotool search --name "PXR30 HMI" 2>/dev/null | head -n 1) && [ -n "$fenetre" ] && break
    sleep 0.1
done
# Without a window manager, maximizing does not resize.
xdotool windowsize "$fenetre" 1920 1080
xdotool windowfocus --sync "$fenetre" 2>/dev/null || true
sleep 1
/usr/bin/import -window root "$racine/depart.png"
kill "$programme"
wait "$programme" 2>/dev/null || true
programme=""
(cd "$construction" && exec bench/vitrine "$racine/start.png" start > /dev/null 2>&1)
# Of each, at full size, the parts that hold the controls: the port list and its state above the
# settings, buttons and monitor; the two side by side.
for etat in depart start; do
    /usr/bin/convert "$racine/$etat.png" \( +clone -crop 420x130+0+0 +repage \) \
        \( -clone 0 -crop 1310x380+300+420 +repage \) -delete 0 -background '#1d2b44' -append \
        "$racine/$etat-parties.png"
done
/usr/bin/convert "$racine/depart-parties.png" "$racine/start-parties.png" +append -colors 256 -strip "PNG8:$sortie"
echo "$sortie: $(stat -c %s "$sortie") bytes"
