#!/usr/bin/env bash
# The batch command against the plainest way to do the same from a shell, side by side in one run (each pair
# measured in turn, several rounds, the best round of each kept):
#   1. publish of 2,000 packages with the fast stand-in, one compiler, vs a shell loop starting the same compiler
#      2,000 times (goal: at most 1.1 x);
#   2. publish --jobs 2 of CPU-bound packages (QUARVEL_SPIN_MS) vs xargs -P 2 starting the stand-in from two folders
#      of its own (goal: at most 1.05 x);
#   3. list of 100,000 packages in 1,000 folders vs find | sort (goal: at most 1.5 x, and at most 60 MB resident).
# Wall-clock ratios are the goals; the CPU time (user + system, children included: the compilers count on both
# sides) is printed beside every one of them, since on a busy machine the wall clock also measures how the scheduler
# shares the cores (a pipeline of two processes gets two shares). Builds what it needs first. Usage: bench/bench_cli.sh [--packages N] [--cpu-packages N] [--spin MS]
#                                                       [--folders N] [--files N] [--rounds N] [--in FOLDER]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
packages=2000 cpu_packages=200 spin=50 folders=1000 files=100 rounds=3 work=""
while [ $# -gt 0 ]; do
    case "$1" in
    --packages) packages=$2; shift 2 ;;
    --cpu-packages) cpu_packages=$2; shift 2 ;;
    --spin) spin=$2; shift 2 ;;
    --folders) folders=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --in) work=$2; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done
command -v /usr/bin/time >/dev/null || { echo "needs GNU time (Debian: apt install time)" >&2; exit 1; }

cd "$root"
[ -f build/default/build.ninja ] || cmake --preset default >/dev/null
cmake --build --preset default --target zembrix_cli quarvel_standin >/dev/null
cli="$root/build/default/bin/zembrix-cli"
standin="$root/build/default/bin/zembrix-standin-compiler"

if [ -z "$work" ]; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"
export XDG_CACHE_HOME="$work/cache"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

compiler_in() { mkdir -p "$1" && cp "$standin" "$1/quarvel.exe"; }

# Seconds (wall clock), the largest resident size in MB and the CPU seconds of one command, from GNU time.
measure() {
    /usr/bin/time -o "$work/time.txt" -f "%e %M %U %S" "$@" >/dev/null 2>&1 || true
    tail -n 1 "$work/time.txt" | awk '{ printf "%s %.1f %.2f\n", $1, $2 / 1024, $3 + $4 }'
}
best() { sort -g | head -n 1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }'; }

echo "== 1. publish of $packages packages (QUARVEL_FAST=1) vs a shell loop"
books="$work/books"
if [ ! -d "$books" ]; then
    mkdir -p "$books"
    seq -f "$books/Book %05g.opf" 0 $((packages - 1)) | xargs -d '\n' touch
fi
compiler_in "$work/compiler-cli"
compiler_in "$work/compiler-loop"
cat >"$work/loop.sh" <<'EOF'
for package in "$2"/*.opf; do "$1/quarvel.exe" "$package" >/dev/null; done
EOF
cli_times=() loop_times=() cli_cpu=() loop_cpu=()
for ((r = 1; r <= rounds; r++)); do
    rm -rf "$work/logs1"
    read -r seconds mb cpu < <(QUARVEL_FAST=1 measure "$cli" publish --jobs 1 --compiler "$work/compiler-cli" --logs "$work/logs1" "$books")
    cli_times+=("$seconds") cli_cpu+=("$cpu")
    read -r seconds mb cpu < <(QUARVEL_FAST=1 measure bash "$work/loop.sh" "$work/compiler-loop" "$books")
    loop_times+=("$seconds") loop_cpu+=("$cpu")
    echo "   round $r: zembrix-cli ${cli_times[-1]} s (${cli_cpu[-1]} s CPU), shell loop ${loop_times[-1]} s (${loop_cpu[-1]} s CPU)"
done
a=$(printf '%s\n' "${cli_times[@]}" | best) b=$(printf '%s\n' "${loop_times[@]}" | best)
c=$(printf '%s\n' "${cli_cpu[@]}" | best) d=$(printf '%s\n' "${loop_cpu[@]}" | best)
echo "publish / shell loop: $(ratio "$a" "$b") (goal <= 1.1; best rounds $a s / $b s); CPU time $(ratio "$c" "$d") (best rounds $c s / $d s)"

echo "== 2. publish --jobs 2 of $cpu_packages packages of $spin ms CPU each vs xargs -P 2"
cpu="$work/cpu-books"
if [ ! -d "$cpu" ]; then
    mkdir -p "$cpu"
    seq -f "$cpu/Book %05g.opf" 0 $((cpu_packages - 1)) | xargs -d '\n' touch
fi
compiler_in "$work/xargs-1"
compiler_in "$work/xargs-2"
# Each of xargs's two slots starts the copy in its own folder, so that each compiler writes its log in its own.
cat >"$work/xargs.sh" <<'EOF'
i=0
for package in "$3"/*.opf; do
    i=$((i + 1))
    if [ $((i % 2)) = 0 ]; then printf '%s\0%s\0' "$1" "$package"; else printf '%s\0%s\0' "$2" "$package"; fi
done | xargs -0 -n 2 -P 2 sh -c '"$0/quarvel.exe" "$1" >/dev/null'
EOF
cli_times=() xargs_times=() cli_cpu=() xargs_cpu=()
for ((r = 1; r <= rounds; r++)); do
    rm -rf "$work/logs2"
    read -r seconds mb cpu_s < <(QUARVEL_FAST=1 QUARVEL_SPIN_MS=$spin measure "$cli" publish --jobs 2 --compiler "$work/compiler-cli" --logs "$work/logs2" "$cpu")
    cli_times+=("$seconds") cli_cpu+=("$cpu_s")
    read -r seconds mb cpu_s < <(QUARVEL_FAST=1 QUARVEL_SPIN_MS=$spin measure bash "$work/xargs.sh" "$work/xargs-1" "$work/xargs-2" "$cpu")
    xargs_times+=("$seconds") xargs_cpu+=("$cpu_s")
    echo "   round $r: zembrix-cli ${cli_times[-1]} s (${cli_cpu[-1]} s CPU), xargs -P 2 ${xargs_times[-1]} s (${xargs_cpu[-1]} s CPU)"
done
a=$(printf '%s\n' "${cli_times[@]}" | best) b=$(printf '%s\n' "${xargs_times[@]}" | best)
c=$(printf '%s\n' "${cli_cpu[@]}" | best) d=$(printf '%s\n' "${xargs_cpu[@]}" | best)
echo "publish --jobs 2 / xargs -P 2: $(ratio "$a" "$b") (goal <= 1.05; best rounds $a s / $b s); CPU time $(ratio "$c" "$d") (best rounds $c s / $d s)"

echo "== 3. list of $((folders * files)) packages in $folders folders vs find | sort"
library="$work/library"
if [ ! -d "$library" ]; then
    for ((f = 0; f < folders; f++)); do
        folder="$library/Shelf $((f / 100))/Book $(printf %04d $f)"
        mkdir -p "$folder"
        seq -f "$folder/part %03g.opf" 0 $((files - 1)) | xargs -d '\n' touch
    done
fi
cli_times=() find_times=() cli_mb=() cli_cpu=() find_cpu=()
for ((r = 1; r <= rounds; r++)); do
    read -r seconds mb cpu < <(measure "$cli" list "$library")
    cli_times+=("$seconds") cli_mb+=("$mb") cli_cpu+=("$cpu")
    read -r seconds mb cpu < <(measure sh -c 'find "$1" -type f -iname "*.opf" | sort' sh "$library")
    find_times+=("$seconds") find_cpu+=("$cpu")
    echo "   round $r: zembrix-cli list ${cli_times[-1]} s (${cli_cpu[-1]} s CPU, ${cli_mb[-1]} MB), find | sort ${find_times[-1]} s (${find_cpu[-1]} s CPU)"
done
[ "$("$cli" list "$library" | wc -l)" = $((folders * files)) ] || { echo "list gave another number of packages" >&2; exit 1; }
a=$(printf '%s\n' "${cli_times[@]}" | best) b=$(printf '%s\n' "${find_times[@]}" | best)
c=$(printf '%s\n' "${cli_cpu[@]}" | best) d=$(printf '%s\n' "${find_cpu[@]}" | best)
m=$(printf '%s\n' "${cli_mb[@]}" | sort -g | tail -n 1)
echo "list / find | sort: $(ratio "$a" "$b") (goal <= 1.5; best rounds $a s / $b s); CPU time $(ratio "$c" "$d")"
echo "list resident at most $m MB (goal <= 60)"
