#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the suite, a short soak, a short fuzz run
# of the line cutting, and the suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
scripts/dependances.sh --tests
jobs=$(nproc)
# Tests side by side, each with a journal and settings of its own; at most four at once, so the
# machine keeps room for the timings the tests check.
tests_a_la_fois=$(( jobs < 4 ? jobs : 4 ))

# CI's build: every warning is an error.
cmake --preset ci
cmake --build build-tests -j"$jobs"
ctest --test-dir build-tests --output-on-failure -j"$tests_a_la_fois"

# A shortened soak: 100,000 lines against a misbehaving motor; it fails when a claim fails.
cmake --build build-tests --target soak -j"$jobs"
mkdir -p build-tests/xdg-soak && chmod 700 build-tests/xdg-soak
(cd build-tests && XDG_RUNTIME_DIR="$PWD/xdg-soak" bench/soak 100000) # beside the program's pictures

# The link's reader thread and the journal's sync thread under ThreadSanitizer (any report fails).
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DPXR30_TSAN=ON
cmake --build build-tsan -j"$jobs" --target test_serial_comm test_moniteur test_pertes test_journal
ctest --test-dir build-tsan --output-on-failure -j"$tests_a_la_fois" -R '^test_(serial_comm|moniteur|pertes|journal)$'

CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DPXR30_FUZZ=ON
cmake --build build-fuzz --target fuzz_decoupage -j"$jobs"
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
build-fuzz/fuzz_decoupage -max_total_time=60 -max_len=20000 -print_final_stats=1 "$corpus" tests/corpus_decoupage

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DPXR30_SANITIZE=ON
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$tests_a_la_fois"
