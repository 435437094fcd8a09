#!/usr/bin/env bash
# Builds Zembrix and runs every test: the normal build, then the build with the address and
# undefined-behaviour sanitizers, then the further checks in scripts/checks/ (each a script of its own,
# run in name order from the project's top folder). Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --test
jobs=$(nproc)
for preset in default asan; do
    echo "== $preset build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    echo "== $preset tests"
    ctest --preset "$preset" -j "$jobs"
done
for check in scripts/checks/*.sh; do
    [ -f "$check" ] || continue
    echo "== $(basename "$check" .sh)"
    bash "$check"
done
