#!/usr/bin/env bash
# Builds Zembrix and runs every test: the normal build, then the build with the address and undefined-behaviour
# sanitizers, then the further checks in scripts/checks/ (each a script of its own, run in name order from the
# project's top folder). Exits non-zero when anything fails; at its end it prints each step's clock and processor
# time and what the compiler cache answered.
#   --quick  the normal build and its tests only: the loop after a change while working on it (the whole command
#            before a commit is pushed)
# Every build compiles through ccache (kept in the user's cache folder), so a run after a change recompiles only
# what changed, also in a fresh clone.
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
for option in "$@"; do
    case "$option" in
        --quick) quick=1 ;;
        *) echo "usage: scripts/test.sh [--quick]" >&2; exit 2 ;;
    esac
done
bash scripts/install-deps.sh --test
# shellcheck source=scripts/lib/steps.sh
source scripts/lib/steps.sh
trap steps_table EXIT
jobs=$(nproc)

presets=(default asan)
[ "$quick" = 1 ] && presets=(default)
for preset in "${presets[@]}"; do
    step "$preset build" bash -c "cmake --preset $preset >/dev/null && cmake --build --preset $preset -j $jobs"
    step "$preset tests" ctest --preset "$preset" -j "$jobs"
done
[ "$quick" = 1 ] && exit 0
for check in scripts/checks/*.sh; do
    [ -f "$check" ] || continue
    step "$(basename "$check" .sh)" bash "$check"
done
