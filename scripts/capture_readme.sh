#!/usr/bin/env bash
# The README's picture: the real window under Xvfb, connected to a motor on a pseudo-terminal that
# feeds its monitor. With "echec", the window after a failed port choice, with its tooltip.
# Usage: scripts/capture_readme.sh [connecte|echec] [output.png]
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-connecte}
sortie=$(realpath -m "${2:-docs/fenetre.png}")
scripts/dependances.sh --tests
cmake -S . -B build-tests -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON > /dev/null
cmake --build build-tests --target vitrine pxr30_hmi -j"$(nproc)" > /dev/null
brut=$(mktemp --suffix=.png)
trap 'rm -f "$brut"' EXIT
# The resources sit beside the program; the picture tool runs from there too.
(cd build-tests && ../tests/xvfb_affichage.sh -screen 0 1920x1080x24 -- bench/vitrine "$brut" "$mode")
# Half size, a 256-colour palette: a README picture well under 300 KB.
/usr/bin/convert "$brut" -resize 50% -colors 256 -strip "PNG8:$sortie"
echo "$sortie: $(stat -c %s "$sortie") bytes"
