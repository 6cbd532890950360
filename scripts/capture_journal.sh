#!/usr/bin/env bash
# The README's picture of the journal window: the real window under Xvfb on the test's journal
# day (two consoles, one port chosen), taken by its own test.
# Usage: scripts/capture_journal.sh [output.png]
set -euo pipefail
cd "$(dirname "$0")/.."
sortie=$(realpath -m "${1:-docs/journal.png}")
scripts/dependances.sh --tests
cmake -S . -B build-tests -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON > /dev/null
cmake --build build-tests --target test_fenetre_journal pxr30_journal -j"$(nproc)" > /dev/null
brut=$(mktemp --suffix=.png)
trap 'rm -f "$brut"' EXIT
(cd build-tests && XDG_RUNTIME_DIR="$(mktemp -d)" ../tests/xvfb_affichage.sh -screen 0 1920x1080x24 -- \
    env QT_QPA_PLATFORM=xcb PXR30_IMAGE_JOURNAL="$brut" tests/test_fenetre_journal a_l_ecran > /dev/null)
# A 256-colour palette: a README picture well under 300 KB.
/usr/bin/convert "$brut" -colors 256 -strip "PNG8:$sortie"
echo "$sortie: $(stat -c %s "$sortie") bytes"
