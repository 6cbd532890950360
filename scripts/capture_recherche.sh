#!/usr/bin/env bash
# The README's picture of the find bar: the real window under Xvfb at scale 1, fed by a motor on a
# pty, its find bar open on a match (bench/vitrine, built with the tests); the monitor and the bar
# at full size.
# Usage: scripts/capture_recherche.sh [build directory] [output.png]
set -euo pipefail
cd "$(dirname "$0")/.."
construction=$(realpath "${1:-build-tests}")
sortie=$(realpath -m "${2:-docs/recherche.png}")
affichage=$(realpath tests/xvfb_affichage.sh)
racine=$(mktemp -d)
trap 'rm -rf "$racine"' EXIT
# The journal and settings of the picture's run stay out of the operator's.
(cd "$construction" && XDG_RUNTIME_DIR="$racine" XDG_STATE_HOME="$racine/etat" XDG_CONFIG_HOME="$racine/config" \
    "$affichage" -screen 0 1920x1080x24 -- bench/vitrine "$racine/ecran.png" recherche > /dev/null)
# The monitor's title, the monitor and the bar beneath it, and the command field.
/usr/bin/convert "$racine/ecran.png" -crop 740x410+876+412 +repage -colors 256 -strip "PNG8:$sortie"
echo "$sortie: $(stat -c %s "$sortie") bytes"
