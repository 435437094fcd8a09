#!/usr/bin/env bash
# A catalogue split among machines, side by side in one run (each pair measured in turn, several rounds, the best
# round of each kept), with ratios against the goals:
#   1. list --shard K/8 of 100,000 packages in 1,000 folders vs list (goal: each shard at most 1.05 x), and the
#      eight shards' sizes (goal: each within 3 % of 12,500);
#   2. merge of 8 shard folders holding 10,000 error logs in all (with their index lines; one entry name clashing
#      in every shard) vs cp -p of the same files into one folder (goal: at most 2 x);
#   3. the per-package cost of publish with the fast stand-in (the time model's overhead per package);
#   4. with --slurm (as root, Slurm and munge installed): the library published as 4 shards, 2 at a time, on a
#      one-host Slurm cluster, then merged, vs one publish --jobs 2 on this machine (the ratio is reported, no goal).
# Builds what it needs first. Usage: bench/bench_shards.sh [--folders N] [--files N] [--logs N] [--rounds N]
#                                                          [--packages N] [--slurm] [--slurm-packages N] [--in DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
folders=1000 files=100 logs=10000 rounds=3 packages=2000 slurm=0 slurm_packages=600 work=""
while [ $# -gt 0 ]; do
    case "$1" in
    --folders) folders=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --logs) logs=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --packages) packages=$2; shift 2 ;;
    --slurm) slurm=1; shift ;;
    --slurm-packages) slurm_packages=$2; shift 2 ;;
    --in) work=$2; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done

cd "$root"
[ -f build/default/build.ninja ] || cmake --preset default >/dev/null
cmake --build --preset default --target zembrix_cli quarvel_standin >/dev/null
cli="$root/build/default/bin/zembrix-cli"
standin="$root/build/default/bin/zembrix-standin-compiler"
command -v /usr/bin/time >/dev/null || { echo "needs GNU time (Debian: apt install time)" >&2; exit 1; }
if [ -z "$work" ]; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi
trap 'exit 130' INT TERM
mkdir -p "$work"
export XDG_CACHE_HOME="$work/cache"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

now() { date +%s.%N; }
# Seconds one command takes (its output thrown away; its status ignored).
seconds() {
    local start
    start=$(now)
    "$@" >/dev/null 2>&1 || true
    awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'
}
# "wall cpu": the seconds of one command, by the wall clock and in CPU (user + system); on a busy machine the CPU
# time says what the command costs, the wall clock also how the scheduler shared the cores.
both() {
    /usr/bin/time -o "$work/time.txt" -f "%e %U %S" "$@" >/dev/null 2>&1 || true
    tail -n 1 "$work/time.txt" | awk '{ printf "%s %.2f\n", $1, $2 + $3 }'
}
best() { sort -g | head -n 1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }'; }

total=$((folders * files))
echo "== 1. list --shard K/8 of $total packages in $folders folders vs list"
books="$work/books"
if [ ! -d "$books" ]; then
    for ((f = 0; f < folders; f++)); do
        mkdir -p "$books/Series $((f % 10))/Book $f"
        printf "$books/Series $((f % 10))/Book $f/part %03d.opf\n" $(seq 0 $((files - 1)))
    done | xargs -d '\n' touch
fi
worst=0 worst_cpu=0 spread=0 sum_shard=0 sum_list=0
for ((k = 1; k <= 8; k++)); do
    plain=() shard=() plain_cpu=() shard_cpu=()
    for ((r = 1; r <= rounds; r++)); do
        read -r wall cpu < <(both "$cli" list "$books")
        plain+=("$wall") plain_cpu+=("$cpu")
        read -r wall cpu < <(both "$cli" list --shard "$k/8" "$books")
        shard+=("$wall") shard_cpu+=("$cpu")
    done
    a=$(printf '%s\n' "${shard[@]}" | best) b=$(printf '%s\n' "${plain[@]}" | best)
    ac=$(printf '%s\n' "${shard_cpu[@]}" | best) bc=$(printf '%s\n' "${plain_cpu[@]}" | best)
    count=$("$cli" list --shard "$k/8" "$books" | wc -l)
    off=$(awk -v c="$count" -v t="$total" 'BEGIN { e = t / 8; d = (c - e) / e * 100; printf "%.2f", d < 0 ? -d : d }')
    echo "   shard $k/8: $count packages (off by $off %), $a s ($ac s CPU); list $b s ($bc s CPU):" \
        "$(ratio "$a" "$b") x ($(ratio "$ac" "$bc") x CPU)"
    worst=$(awk -v w="$worst" -v r="$(ratio "$a" "$b")" 'BEGIN { print (r > w ? r : w) }')
    worst_cpu=$(awk -v w="$worst_cpu" -v r="$(ratio "$ac" "$bc")" 'BEGIN { print (r > w ? r : w) }')
    spread=$(awk -v w="$spread" -v o="$off" 'BEGIN { print (o > w ? o : w) }')
    sum_shard=$(awk -v a="$sum_shard" -v b="$ac" 'BEGIN { print a + b }')
    sum_list=$(awk -v a="$sum_list" -v b="$bc" 'BEGIN { print a + b }')
done
# One shard's pair is a few tenths of a second, within a busy machine's noise; the eight together are steadier.
echo "list --shard / list: eight shards together $(ratio "$sum_shard" "$sum_list") x CPU; worst single shard" \
    "$worst x wall clock, $worst_cpu x CPU (goal <= 1.05); shard sizes: worst $spread % off 12,500 (goal <= 3 %)"

echo "== 2. merge of 8 shard folders holding $logs error logs vs cp -p"
per=$((logs / 8))
if [ ! -d "$work/shards" ]; then
    # Each shard's folder as a run leaves it: error logs of about 2 KB, and the index tying each to its package;
    # the first book of every shard is listed under the plain name, which the merge must tell apart.
    line=$(printf 'ERROR: the spine names a chapter that the manifest does not list (%%s)\\r\\n%.0s' $(seq 24))
    for ((s = 1; s <= 8; s++)); do
        dir="$work/shards/shard-$s"
        mkdir -p "$dir"
        for ((j = 1; j <= per; j++)); do
            id=$((s * 100000 + j))
            entry="content (Book $id)"
            ((j == 1)) && entry=content
            # shellcheck disable=SC2059
            printf "quarVel 1.0\r\nPackage: /srv/catalogue/Book $id/OEBPS/content.opf\r\n\r\n$line" $(seq 24) \
                >"$dir/$entry.err"
            printf '%s\t%s\n' "$entry" "/srv/catalogue/Book $id/OEBPS/content.opf"
        done >"$dir/Zembrix.index"
    done
fi
merge_times=() copy_times=() merge_cpu=() copy_cpu=()
for ((r = 1; r <= rounds; r++)); do
    rm -rf "$work/merged" "$work/copied"
    sync
    read -r wall cpu < <(both "$cli" merge --into "$work/merged" "$work"/shards/shard-*)
    merge_times+=("$wall") merge_cpu+=("$cpu")
    mkdir -p "$work/copied"
    sync
    read -r wall cpu < <(both bash -c 'for d in "${@:2}"; do cp -p "$d"/*.err "$d"/Zembrix.index "$1"/; done' _ \
        "$work/copied" "$work"/shards/shard-*)
    copy_times+=("$wall") copy_cpu+=("$cpu")
    echo "   round $r: merge ${merge_times[-1]} s (${merge_cpu[-1]} s CPU), cp -p ${copy_times[-1]} s (${copy_cpu[-1]} s CPU)"
done
merged_logs=$(find "$work/merged" -name '*.err' | wc -l)
[ "$merged_logs" -eq $((per * 8)) ] || echo "   WARNING: the merge holds $merged_logs error logs, not $((per * 8))"
a=$(printf '%s\n' "${merge_times[@]}" | best) b=$(printf '%s\n' "${copy_times[@]}" | best)
ac=$(printf '%s\n' "${merge_cpu[@]}" | best) bc=$(printf '%s\n' "${copy_cpu[@]}" | best)
echo "merge / cp -p: $(ratio "$a" "$b") x wall clock, $(ratio "$ac" "$bc") x CPU (goal <= 2; best rounds $a s / $b s)"
again=$(seconds "$cli" merge --into "$work/merged" "$work"/shards/shard-*)
echo "merge of the same shards again (adds nothing): $again s"

echo "== 3. publish's cost per package ($packages packages, fast stand-in, one compiler)"
mkdir -p "$work/fast-books" "$work/compiler"
cp "$standin" "$work/compiler/quarvel.exe"
seq -f "$work/fast-books/Book %05g.opf" 0 $((packages - 1)) | xargs -d '\n' touch
times=()
for ((r = 1; r <= rounds; r++)); do
    rm -rf "$work/fast-logs"
    times+=("$(QUARVEL_FAST=1 seconds "$cli" publish --jobs 1 --compiler "$work/compiler" --logs "$work/fast-logs" \
        "$work/fast-books")")
done
a=$(printf '%s\n' "${times[@]}" | best)
echo "publish: $a s for $packages packages: $(awk -v a="$a" -v n="$packages" 'BEGIN { printf "%.2f", a / n * 1000 }') ms per package"

if [ "$slurm" -eq 1 ]; then
    echo "== 4. $slurm_packages packages as 4 Slurm shards, 2 at a time, and the merge vs one publish --jobs 2"
    # shellcheck source=scripts/lib/slurm-cluster.sh
    source scripts/lib/slurm-cluster.sh
    # shellcheck source=scripts/lib/sample-library.sh
    source scripts/lib/sample-library.sh
    mkdir -p "$work/cluster"
    chmod 711 "$work"
    trap 'slurm_cluster_stop; rm -rf "$work"' EXIT
    slurm_cluster_start "$work/cluster" || { echo "the one-host Slurm cluster did not come up" >&2; exit 1; }
    sample_library "$work/library" "$slurm_packages"
    start=$(now)
    submitted=$(bash contrib/slurm/submit.sh --shards 4 --at-once 2 --results "$work/results" --cli "$cli" \
        --sbatch=--oversubscribe -- --jobs 1 --quiet --compiler "$work/compiler" "$work/library")
    array=$(sed -nE 's/^shards: job ([0-9]+).*/\1/p' <<<"$submitted")
    merge=$(sed -nE 's/.*merge: job ([0-9]+).*/\1/p' <<<"$submitted")
    slurm_wait_jobs 600 "$array" "$merge"
    slurm_time=$(awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }')
    one_time=$(seconds "$cli" publish --jobs 2 --quiet --compiler "$work/compiler" --logs "$work/one" "$work/library")
    merge_time=$(seconds "$cli" merge --into "$work/merged-again" "$work"/results/shard-{1,2,3,4} \
        "$work"/results/shard-{1,2,3,4}.json)
    echo "Slurm (4 shards, 2 at a time, merge job) $slurm_time s; one machine --jobs 2 $one_time s;" \
        "the merge alone $merge_time s"
    echo "Slurm / one machine: $(ratio "$slurm_time" "$one_time")"
fi
