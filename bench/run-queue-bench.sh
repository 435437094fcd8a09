#!/bin/sh
# Builds the program and runs the folder import benchmark: 100,000 package files in 1,000 folders.
# Usage: bench/run-queue-bench.sh [--folders N] [--files N] [--rounds N] [--in FOLDER]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
[ -f build/default/build.ninja ] || cmake --preset default >/dev/null
cmake --build --preset default --target bench_queue >/dev/null
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} exec build/default/bin/bench_queue "$@"
