#!/bin/bash
# The merge after a job array of shards (submitted with --dependency=afterany on the array, so it runs however the
# tasks ended): brings the logs folders and reports of shards 1 to N under RESULTS into RESULTS/merged, with one
# report (RESULTS/merged.json) and one JUnit file (RESULTS/merged.xml).
#
#   sbatch --dependency=afterany:ARRAY zembrix-merge.sbatch RESULTS N ZEMBRIX-CLI [--map FROM=TO]...
#
# Shards that left no report (their run could not start) are merged without and named; the job then ends with 1,
# so that it shows as failed, after merging everything that is there.
#SBATCH --job-name=zembrix-merge
set -u
if [ $# -lt 3 ]; then
    echo "usage: sbatch zembrix-merge.sbatch RESULTS N ZEMBRIX-CLI [--map FROM=TO]..." >&2
    exit 2
fi
results=$1
shards=$2
cli=$3
shift 3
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
"$cli" merge --into "$results/merged" --report "$results/merged.json" --junit "$results/merged.xml" "$@" \
    "${sources[@]}"
status=$?
if [ $status -ne 0 ]; then
    echo "zembrix-merge: zembrix-cli merge ended with status $status" >&2
    exit "$status"
fi
if [ ${#missing[@]} -gt 0 ]; then
    echo "zembrix-merge: no report from shard(s) ${missing[*]} of $shards: their packages are not in the merge" >&2
    exit 1
fi
