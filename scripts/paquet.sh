#!/usr/bin/env bash
# Installs what is missing, builds a release and makes the Debian package in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/dependances.sh
command -v dpkg-shlibdeps > /dev/null || scripts/dependances.sh --tests
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build build -j"$(nproc)"
(cd build && cpack -G DEB)
ls build/pxr30-hmi_*.deb
