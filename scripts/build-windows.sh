#!/usr/bin/env bash
# Zembrix for 64-bit Windows, built and checked on this Debian machine in one command:
#   1. installs what it needs (scripts/deps/build.list and test-windows.list);
#   2. builds Qt for Windows from Debian's source when it is not cached yet (scripts/build-windows-qt.sh);
#   3. builds the "windows" preset in build/windows: cross-compiled with MinGW-w64;
#   4. runs its tests under Wine (ctest --preset windows);
#   5. makes the installer and the portable zip (CPack) in build/windows/dist/;
#   6. checks both under Wine (packaging/windows/check-packages.sh).
# Exits non-zero when anything fails, and says how long each step took.
#   --core  steps 1 to 4 only, without the window: Qt Core and Qt Test alone, and the core library, the batch
#           command, the stand-in and their tests (preset "windows-core", build/windows-core); about a third of
#           the work, so that it fits beside the other checks on a machine that must build Qt first.
#   ZEMBRIX_QT_CACHE  where Qt for Windows is kept (default ~/.cache/zembrix/qt-windows)
#   ZEMBRIX_JOBS      parallel jobs (default: the number of processors)
set -euo pipefail
cd "$(dirname "$0")/.."
preset=windows
qt_parts=()
case "${1:-}" in
    "") ;;
    --core) preset=windows-core; qt_parts=(--core) ;;
    *) echo "usage: build-windows.sh [--core]" >&2; exit 2 ;;
esac
build=build/$preset
dist=$build/dist
jobs=${ZEMBRIX_JOBS:-$(nproc)}
export ZEMBRIX_JOBS=$jobs

declare -a times=()
step_start=$SECONDS
step() {
    local now=$SECONDS
    [ -n "${step_name:-}" ] && times+=("$(printf '%-28s %4d s' "$step_name" $((now - step_start)))")
    step_name=$1
    step_start=$now
    [ -n "$step_name" ] && echo "== windows: $step_name"
    return 0
}
summary() {
    step ""
    printf '   %s\n' "${times[@]}"
}
trap summary EXIT

step "packages"
bash scripts/install-deps.sh --windows

step "Qt for Windows"
qt="$(bash scripts/build-windows-qt.sh "${qt_parts[@]}" | tail -n 1)"
[ -f "$qt/.complete" ] || { echo "no Qt for Windows" >&2; exit 1; }
export ZEMBRIX_WINDOWS_QT=$qt

step "build"
# A build folder configured against another Qt (a new recipe, or a cache moved) is configured afresh.
if [ -f "$build/CMakeCache.txt" ] && ! grep -qxF "ZEMBRIX_WINDOWS_QT:PATH=$qt" "$build/CMakeCache.txt"; then
    rm -f "$build/CMakeCache.txt"
fi
cmake --preset "$preset" -DZEMBRIX_WINDOWS_QT="$qt" >/dev/null
cmake --build --preset "$preset" -j "$jobs"

step "tests under Wine"
ctest --preset "$preset" -j "$jobs"
[ "$preset" = windows ] || exit 0

step "installer and zip"
rm -rf "$dist"
cpack --config "$build/CPackConfig.cmake" -B "$dist" >/dev/null
rm -rf "$dist/_CPack_Packages"
ls -l "$dist"

step "packages under Wine"
bash packaging/windows/check-packages.sh "$dist"
