#!/usr/bin/env bash
# A catalogue split into N shards and compiled with GNU parallel, on this machine (-j) or on several over ssh
# (--sshlogin), then merged into one logs folder, one report and one JUnit file.
#
#   publish-parallel.sh [options] -- [zembrix-cli publish options] PATH...
#
# Shard K runs
#   zembrix-cli publish --shard K/N --logs RESULTS/shard-K --report RESULTS/shard-K.json \
#       --junit RESULTS/shard-K.xml --resume <what came after -->
# and the merge
#   zembrix-cli merge --into RESULTS/merged --report RESULTS/merged.json --junit RESULTS/merged.xml \
#       [--map FROM=TO]... RESULTS/shard-K RESULTS/shard-K.json ...
# RESULTS and the catalogue must be at the same paths on every machine (a shared file system); the compiler folder
# is each machine's own. A failed printing is a result: a shard whose zembrix-cli ends with 0 or 1 has done its
# work. The script ends with the merge's status (0 every package printed, 1 failed printings), or 3 when a shard
# could not run (see RESULTS/parallel.log, GNU parallel's job log); run the same command again and only the shards
# that did not finish run again (--resume-failed), carrying on where they stopped.
set -euo pipefail

usage() {
    cat <<USAGE
usage: publish-parallel.sh [options] -- [zembrix-cli publish options] PATH...
  --shards N          split the catalogue into N shards (default 8)
  -j, --jobs M        run M shards at once on each machine (default 2)
  --results DIR       where the shards' and the merged results go (default ./results)
  --cli PROGRAM       the batch command as every machine finds it (default zembrix-cli)
  --sshlogin LOGIN    run shards on this machine over ssh (GNU parallel's --sshlogin; may be repeated;
                      ":" is this machine)
  --map FROM=TO       passed to the merge: package paths under FROM are under TO where the results are read
USAGE
}

shards=8
jobs=2
results=results
cli=zembrix-cli
logins=()
maps=()
while [ $# -gt 0 ]; do
    case $1 in
    --shards) shards=${2:?}; shift 2 ;;
    --shards=*) shards=${1#*=}; shift ;;
    -j | --jobs) jobs=${2:?}; shift 2 ;;
    --jobs=*) jobs=${1#*=}; shift ;;
    --results) results=${2:?}; shift 2 ;;
    --results=*) results=${1#*=}; shift ;;
    --cli) cli=${2:?}; shift 2 ;;
    --cli=*) cli=${1#*=}; shift ;;
    --sshlogin) logins+=(--sshlogin "${2:?}"); shift 2 ;;
    --sshlogin=*) logins+=(--sshlogin "${1#*=}"); shift ;;
    --map) maps+=(--map "${2:?}"); shift 2 ;;
    --map=*) maps+=(--map "${1#*=}"); shift ;;
    -h | --help) usage; exit 0 ;;
    --) shift; break ;;
    *) echo "publish-parallel.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
    esac
done
for value in "$shards" "$jobs"; do
    [[ $value =~ ^[1-9][0-9]*$ ]] || { echo "publish-parallel.sh: \"$value\" is not a whole number from 1" >&2; exit 2; }
done
[ $# -gt 0 ] || { echo "publish-parallel.sh: give the catalogue's PATHs after --" >&2; usage >&2; exit 2; }
command -v parallel >/dev/null || { echo "publish-parallel.sh: GNU parallel is not installed" >&2; exit 3; }

mkdir -p "$results"
results=$(cd "$results" && pwd)
# The command each shard runs, one line for the shell (on another machine, the remote one): every fixed word quoted,
# {} left for parallel to put the shard's number in. Status 1 (failed printings) counts as done, so that the job log
# lists as failed only shards that did not run, and --resume-failed runs those again.
quoted=$(printf '%q ' "$@")
r=$(printf '%q' "$results")
command="$(printf '%q' "$cli") publish --shard {}/$shards --logs $r/shard-{} --report $r/shard-{}.json"
command+=" --junit $r/shard-{}.xml --resume $quoted || [ \$? -eq 1 ]"
status=0
parallel --will-cite --jobs "$jobs" ${logins[@]+"${logins[@]}"} --joblog "$results/parallel.log" --resume-failed \
    --tag --line-buffer "$command" ::: $(seq "$shards") || status=$?

sources=()
missing=()
for ((shard = 1; shard <= shards; shard++)); do
    [ -d "$results/shard-$shard" ] && sources+=("$results/shard-$shard")
    if [ -f "$results/shard-$shard.json" ]; then
        sources+=("$results/shard-$shard.json")
    else
        missing+=("$shard")
    fi
done
merged=0
if [ ${#sources[@]} -gt 0 ]; then
    "$cli" merge --into "$results/merged" --report "$results/merged.json" --junit "$results/merged.xml" \
        ${maps[@]+"${maps[@]}"} "${sources[@]}" || merged=$?
fi
if [ $status -ne 0 ] || [ ${#missing[@]} -gt 0 ]; then
    echo "publish-parallel.sh: $status shard(s) did not run to the end (see $results/parallel.log)" \
        "${missing[*]:+; no report from shard(s) ${missing[*]}}; run the same command again to carry on" >&2
    exit 3
fi
exit "$merged"
