#!/usr/bin/env bash
# Fuzzes every reader of outside input (tests/fuzz): builds the fuzzers with clang, libFuzzer and the address and
# undefined-behaviour sanitizers in build/fuzz, then runs each one for a fixed number of inputs, starting from a
# copy of its seed corpus (the checked-in corpus stays as it is). Fails when a fuzzer finds an input that crashes or
# breaks one of its checks; the input is kept in build/fuzz/findings/ to be fixed and added to the corpus.
#   FUZZ_RUNS_SCALE=<n>  run n times as many inputs (default 1; the whole set then takes under 3 minutes here)
set -euo pipefail
cd "$(dirname "$0")/../.."
command -v clang++ >/dev/null || bash scripts/install-deps.sh --test

build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEMBRIX_FUZZ=ON \
    -DZEMBRIX_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)"

# Inputs per fuzzer, chosen so that each takes about 25 seconds on a busy 2-core machine (two run at once there).
declare -A runs=(
    [settings]=8000
    [compilerlog]=50000
    [errorhighlight]=250000
    [searchtext]=250000
    [sortedlist]=5000
    [xml]=10000
)
scale=${FUZZ_RUNS_SCALE:-1}
# The fuzzers write small files for every input; in memory when the system offers a folder there.
shm=/dev/shm
[ -d "$shm" ] && [ -w "$shm" ] || shm=${TMPDIR:-/tmp}
work=$(mktemp -d "$shm/zembrix-fuzz-XXXXXX")
trap 'rm -rf "$work"' EXIT
findings="$build/findings"
mkdir -p "$findings"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen TMPDIR="$work"

# One fuzzer runs on one core: as many side by side as there are cores, each with its own inputs and log.
fuzz_one() {
    local reader=$1 corpus="$work/corpus-$1" n start result
    mkdir -p "$corpus"
    cp tests/fuzz/corpus/"$reader"/* "$corpus"/
    n=$((runs[$reader] * scale))
    start=$EPOCHREALTIME
    if "$build/bin/fuzz_$reader" -runs="$n" -seed=$((RANDOM + 1)) -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$findings/$reader-" "$corpus" >"$work/$reader.log" 2>&1; then
        result=ok
    else
        result=FAILED
    fi
    printf '%-16s %10d %8.1f %s\n' "fuzz_$reader" "$n" "$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { print b - a }')" \
        "$result" >"$work/$reader.result"
}

readers=(settings compilerlog errorhighlight searchtext sortedlist xml)
for reader in "${readers[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
    fuzz_one "$reader" &
done
wait

failed=()
printf '%-16s %10s %8s %s\n' fuzzer inputs seconds result
for reader in "${readers[@]}"; do
    if [ -f "$work/$reader.result" ]; then
        cat "$work/$reader.result"
    else
        echo "fuzz_$reader: no result" >&2
    fi
    if ! grep -q ' ok$' "$work/$reader.result" 2>/dev/null; then
        failed+=("$reader")
        tail -n 40 "$work/$reader.log" >&2
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzzing failed: ${failed[*]} (inputs in $findings/)" >&2
    exit 1
fi
