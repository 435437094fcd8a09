#!/usr/bin/env bash
# Submits a catalogue to Slurm: a job array whose tasks each compile one shard (zembrix-shard.sbatch), at most M at
# a time, and a merge job that runs after the whole array, however its tasks ended (zembrix-merge.sbatch).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

usage() {
    cat <<USAGE
usage: submit.sh [options] -- [zembrix-cli publish options] PATH...
  --shards N          split the catalogue into N shards, one array task each (default 8)
  --at-once M         run at most M tasks at once (default 4)
  --results DIR       where the shards' and the merged results go (default ./results)
  --cli PROGRAM       the batch command as the compute nodes find it (default zembrix-cli)
  --map FROM=TO       passed to the merge: package paths under FROM are under TO where the results are read
  --sbatch OPTION     passed to both sbatch calls (for example --sbatch=--partition=books); may be repeated
Everything after -- goes to every task's zembrix-cli publish, unchanged and in the same order.
USAGE
}

shards=8
at_once=4
results=results
cli=zembrix-cli
maps=()
sbatch_options=()
while [ $# -gt 0 ]; do
    case $1 in
    --shards) shards=${2:?}; shift 2 ;;
    --shards=*) shards=${1#*=}; shift ;;
    --at-once) at_once=${2:?}; shift 2 ;;
    --at-once=*) at_once=${1#*=}; shift ;;
    --results) results=${2:?}; shift 2 ;;
    --results=*) results=${1#*=}; shift ;;
    --cli) cli=${2:?}; shift 2 ;;
    --cli=*) cli=${1#*=}; shift ;;
    --map) maps+=(--map "${2:?}"); shift 2 ;;
    --map=*) maps+=(--map "${1#*=}"); shift ;;
    --sbatch) sbatch_options+=("${2:?}"); shift 2 ;;
    --sbatch=*) sbatch_options+=("${1#*=}"); shift ;;
    -h | --help) usage; exit 0 ;;
    --) shift; break ;;
    *) echo "submit.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
    esac
done
for value in "$shards" "$at_once"; do
    [[ $value =~ ^[1-9][0-9]*$ ]] || { echo "submit.sh: \"$value\" is not a whole number from 1" >&2; exit 2; }
done
[ $# -gt 0 ] || { echo "submit.sh: give the catalogue's PATHs after --" >&2; usage >&2; exit 2; }

# The tasks may start in another folder: the results are named absolutely.
mkdir -p "$results/slurm"
results=$(cd "$results" && pwd)
array=$(sbatch --parsable --array="1-$shards%$at_once" --output="$results/slurm/shard-%a.out" \
    ${sbatch_options[@]+"${sbatch_options[@]}"} "$here/zembrix-shard.sbatch" "$results" "$shards" "$cli" "$@")
array=${array%%;*}
merge=$(sbatch --parsable --dependency="afterany:$array" --output="$results/slurm/merge.out" \
    ${sbatch_options[@]+"${sbatch_options[@]}"} "$here/zembrix-merge.sbatch" "$results" "$shards" "$cli" \
    ${maps[@]+"${maps[@]}"})
merge=${merge%%;*}
echo "shards: job $array (tasks 1-$shards, $at_once at a time); merge: job $merge"
echo "results: $results (merged: $results/merged, $results/merged.json, $results/merged.xml)"
