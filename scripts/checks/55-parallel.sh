#!/usr/bin/env bash
# contrib/parallel/publish-parallel.sh as a user runs it on one machine (GNU parallel with -j), with the build's
# zembrix-cli (made first when missing) over a sample library with broken books: 4 shards, 2 at a time, then the
# merge, compared with one zembrix-cli publish of the same library: the same packages printed and failed, the same
# error log texts. A shard that cannot run (a compiler folder that is not there) makes the script end with 3 and
# names it; the same command again runs only that shard and completes the merge.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/lib/sample-library.sh
source scripts/lib/sample-library.sh
# shellcheck source=scripts/lib/run-compare.sh
source scripts/lib/run-compare.sh

fail() {
    echo "55-parallel: FAILED: $*" >&2
    exit 1
}
command -v parallel >/dev/null || fail "GNU parallel is not installed (scripts/deps/test-parallel.list)"
command -v jq >/dev/null || fail "jq is not installed (scripts/deps/test-parallel.list)"

root=$(pwd)
cli=$root/build/default/bin/zembrix-cli
standin=$root/build/default/bin/zembrix-standin-compiler
if [ ! -x "$cli" ] || [ ! -x "$standin" ]; then
    [ -f build/default/build.ninja ] || cmake --preset default >/dev/null
    cmake --build --preset default --target zembrix_cli quarvel_standin >/dev/null ||
        fail "zembrix-cli and the stand-in compiler could not be built"
fi
work=$(mktemp -d /tmp/zembrix-parallel.XXXXXX)
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME=$work/cache
unset DISPLAY WAYLAND_DISPLAY

# A catalogue whose path has a space in it, as the shell must quote it for parallel.
sample_library "$work/the catalogue" 120
mkdir "$work/compiler"
cp "$standin" "$work/compiler/quarvel.exe"
# zembrix-cli, except that shard 2 finds no compiler until the file "fixed" is there.
cat >"$work/zembrix-cli" <<'WRAPPER'
#!/bin/bash
extra=()
if [ "$1" = publish ] && [ "$3" = 2/4 ] && [ ! -f "$ZEMBRIX_CHECK_FIXED" ]; then
    extra=(--compiler "$ZEMBRIX_CHECK_NOWHERE")
fi
exec "$ZEMBRIX_CHECK_CLI" "$@" "${extra[@]}"
WRAPPER
chmod +x "$work/zembrix-cli"
export ZEMBRIX_CHECK_CLI=$cli ZEMBRIX_CHECK_NOWHERE=$work/no-compiler ZEMBRIX_CHECK_FIXED=$work/fixed

recipe() {
    bash contrib/parallel/publish-parallel.sh --shards 4 -j 2 --results "$work/results" --cli "$work/zembrix-cli" \
        -- --jobs 1 --quiet --compiler "$work/compiler" "$work/the catalogue"
}
status=0
recipe >"$work/first.out" 2>&1 || status=$?
[ $status -eq 3 ] || fail "with shard 2 unable to start, the recipe ended with $status, not 3: $(tail "$work/first.out")"
grep -q "no report from shard(s) 2" "$work/first.out" || fail "shard 2 was not named: $(tail "$work/first.out")"
for shard in 1 3 4; do
    [ "$(jq -r .run.shard "$work/results/shard-$shard.json")" = "$shard/4" ] || fail "no report of shard $shard/4"
done
echo "ok: a shard that could not start was named, and the recipe ended with 3"

touch "$work/fixed"
status=0
recipe >"$work/again.out" 2>&1 || status=$?
[ $status -eq 1 ] || fail "the recipe run again ended with $status, not 1 (failed printings): $(tail "$work/again.out")"
# Only shard 2 ran again: the job log holds the first run's four and one more.
[ "$(tail -n +2 "$work/results/parallel.log" | wc -l)" -eq 5 ] ||
    fail "the second run did not run only shard 2: $(cat "$work/results/parallel.log")"
echo "ok: run again, only shard 2 ran, and the merge took it in"

status=0
"$cli" publish --jobs 2 --quiet --compiler "$work/compiler" --logs "$work/one" --report "$work/one.json" \
    "$work/the catalogue" || status=$?
[ $status -eq 1 ] || fail "one machine's publish ended with $status, not 1 (failed printings)"
same=$(compare_runs "$work/one.json" "$work/results/merged.json" "$work/results/merged" "$work") ||
    fail "merged != one machine"
echo "ok: $same"
echo "55-parallel: passed"
