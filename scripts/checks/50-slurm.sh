#!/usr/bin/env bash
# A real Slurm engine on this machine (scripts/lib/slurm-cluster.sh: munged, slurmctld and slurmd started here, in a
# temporary folder, and stopped at the end whatever happens). Fails, saying why, when a daemon does not come up.
#   1. What the shipped job scripts rely on: a job array runs no more tasks at once than its cap (--array=1-4%2)
#      although the node could run all four, and a job submitted with --dependency=afterany runs after every task,
#      also when one of them failed.
#   2. contrib/slurm/ as a user submits it (submit.sh) with the real zembrix-cli (the build's, made first when
#      missing) over a sample library of 300 packages, some broken: 4 shards, at most 2 at once, then the merge.
#      Shard 3's first run cannot start (its compiler folder is not there): its task fails, the others succeed
#      although they have failed printings, and the merge job names the shard that left no report. Shard 3,
#      requeued, takes away the lock a failed node left in its logs folder, runs again with --resume and succeeds;
#      the merge submitted again completes. The merged results then equal one zembrix-cli publish of the same
#      library on one machine: the same packages printed, the same failed, the same error log texts (but for the
#      time of day in the compiler's header).
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/lib/slurm-cluster.sh
source scripts/lib/slurm-cluster.sh

state=$(mktemp -d /tmp/zembrix-slurm.XXXXXX)
chmod 711 "$state"
cleanup() {
    slurm_cluster_stop
    rm -rf "$state"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
    echo "50-slurm: FAILED: $*" >&2
    exit 1
}

mkdir "$state/cluster" "$state/work"
work=$state/work
slurm_cluster_start "$state/cluster" || fail "the one-host Slurm cluster did not come up (see above)"
echo "cluster up: $(sinfo -h -N -o '%N %c CPUs %T')"

# "task state exit-code" of each task of an array job (or of a single job), by task.
job_states() {
    scontrol -o show job "$1" |
        sed -E 's/.*ArrayTaskId=([^ ]+).* JobState=([^ ]+) .* ExitCode=([^ ]+).*/\1 \2 \3/;t;s/.* JobState=([^ ]+) .* ExitCode=([^ ]+).*/- \1 \2/' |
        sort -n
}

# The largest number of intervals open at once, from lines "<start|end> <seconds> ..." (an end before a start at
# the same moment).
most_at_once() {
    awk '{ print $2, ($1 == "start" ? 1 : 0) }' "$1" | sort -k1,1n -k2,2n |
        awk '{ open += ($2 == 1 ? 1 : -1); if (open > most) most = open } END { print most + 0 }'
}

wait_for() {
    slurm_wait_jobs "$1" "${@:2}" || fail "jobs ${*:2} still queued after $1 s: $(squeue -h 2>&1)"
}

echo "== 1. a job array's cap and a dependency that waits for every task"
# Four tasks that each wait until all four have started: they end only if the node runs them side by side.
cat >"$work/together.sh" <<'EOF'
#!/bin/bash
touch "$1/started-$SLURM_ARRAY_TASK_ID"
for _ in $(seq 300); do
    [ "$(find "$1" -name 'started-*' | wc -l)" -ge 4 ] && exit 0
    sleep 0.2
done
exit 1
EOF
mkdir "$work/together"
together=$(sbatch --parsable --oversubscribe --array=1-4 --output="$work/together-%a.out" \
    "$work/together.sh" "$work/together")
wait_for 120 "$together"
[ "$(job_states "$together" | awk '$2 == "COMPLETED"' | wc -l)" -eq 4 ] ||
    fail "the node did not run four tasks at once: $(job_states "$together" | tr '\n' ';')"

cat >"$work/task.sh" <<'EOF'
#!/bin/bash
echo "start $(date +%s.%N) $SLURM_ARRAY_TASK_ID" >>"$1"
sleep 2
echo "end $(date +%s.%N) $SLURM_ARRAY_TASK_ID" >>"$1"
[ "$SLURM_ARRAY_TASK_ID" != 3 ]
EOF
capped=$(sbatch --parsable --oversubscribe --array=1-4%2 --output="$work/capped-%a.out" \
    "$work/task.sh" "$work/capped.events")
after=$(sbatch --parsable --dependency="afterany:$capped" --output="$work/after.out" \
    --wrap "echo \"after \$(date +%s.%N)\" >>'$work/after.events'")
wait_for 120 "$capped" "$after"
[ "$(grep -c '^end ' "$work/capped.events")" -eq 4 ] || fail "not every task of the capped array ran: $(cat "$work/capped.events")"
at_once=$(most_at_once "$work/capped.events")
[ "$at_once" -eq 2 ] || fail "--array=1-4%2 ran $at_once tasks at once, not 2"
states=$(job_states "$capped" | tr '\n' ';')
[ "$states" = "1 COMPLETED 0:0;2 COMPLETED 0:0;3 FAILED 1:0;4 COMPLETED 0:0;" ] || fail "capped array: $states"
[ -f "$work/after.events" ] || fail "the job after the array (afterany) did not run: $(job_states "$after")"
last_end=$(awk '$1 == "end" { print $2 }' "$work/capped.events" | sort -n | tail -n 1)
awk -v after="$(cut -d' ' -f2 "$work/after.events")" -v last="$last_end" 'BEGIN { exit !(after >= last) }' ||
    fail "the afterany job started before the array's last task ended"
echo "ok: 4 tasks at once possible, the cap held them to $at_once, the dependent job ran after all (one failed)"

echo "== 2. contrib/slurm/ with the real zembrix-cli, against one machine"
root=$(pwd)
cli=$root/build/default/bin/zembrix-cli
standin=$root/build/default/bin/zembrix-standin-compiler
if [ ! -x "$cli" ] || [ ! -x "$standin" ]; then
    [ -f build/default/build.ninja ] || cmake --preset default >/dev/null
    cmake --build --preset default --target zembrix_cli quarvel_standin >/dev/null ||
        fail "zembrix-cli and the stand-in compiler could not be built"
fi
# shellcheck source=scripts/lib/sample-library.sh
source scripts/lib/sample-library.sh
# shellcheck source=scripts/lib/run-compare.sh
source scripts/lib/run-compare.sh
sample_library "$work/catalogue" 300
mkdir "$work/compiler"
cp "$standin" "$work/compiler/quarvel.exe"
export XDG_CACHE_HOME=$work/cache
unset DISPLAY WAYLAND_DISPLAY

# zembrix-cli as the tasks call it, with a record of each call; shard 3's first run is given a compiler folder
# that is not there (the last --compiler counts), as a node without the compiler would be.
cat >"$work/zembrix-cli" <<'WRAPPER'
#!/bin/bash
task=${SLURM_ARRAY_TASK_ID:--}
restart=${SLURM_RESTART_COUNT:-0}
echo "start $(date +%s.%N) $task $restart $*" >>"$ZEMBRIX_CHECK_CALLS"
extra=()
if [ "$1" = publish ] && [ "$task" = 3 ] && [ "$restart" = 0 ]; then
    extra=(--compiler "$ZEMBRIX_CHECK_NOWHERE")
fi
"$ZEMBRIX_CHECK_CLI" "$@" "${extra[@]}"
status=$?
echo "end $(date +%s.%N) $task $status" >>"$ZEMBRIX_CHECK_CALLS"
exit $status
WRAPPER
chmod +x "$work/zembrix-cli"
export ZEMBRIX_CHECK_CALLS=$work/calls ZEMBRIX_CHECK_CLI=$cli ZEMBRIX_CHECK_NOWHERE=$work/no-compiler
results=$work/results
slurm_started=$(date +%s.%N)
submitted=$(bash contrib/slurm/submit.sh --shards 4 --at-once 2 --results "$results" --cli "$work/zembrix-cli" \
    --sbatch=--oversubscribe -- --jobs 1 --quiet --compiler "$work/compiler" "$work/catalogue")
echo "$submitted"
array=$(sed -nE 's/^shards: job ([0-9]+).*/\1/p' <<<"$submitted")
merge=$(sed -nE 's/.*merge: job ([0-9]+).*/\1/p' <<<"$submitted")
if [ -z "$array" ] || [ -z "$merge" ]; then fail "submit.sh did not name its jobs"; fi
wait_for 120 "$array" "$merge"

states=$(job_states "$array" | tr '\n' ';')
[ "$states" = "1 COMPLETED 0:0;2 COMPLETED 0:0;3 FAILED 3:0;4 COMPLETED 0:0;" ] ||
    fail "shard tasks (failed printings succeed, a run that cannot start fails): $states"
for shard in 1 2 4; do
    [ "$(jq -r .run.shard "$results/shard-$shard.json")" = "$shard/4" ] ||
        fail "shard $shard's report is not of shard $shard/4"
done
grep -E '^(start|end) [0-9.]+ [0-9]' "$work/calls" >"$work/shard.events"
at_once=$(most_at_once "$work/shard.events")
[ "$at_once" -le 2 ] || fail "submit.sh --at-once 2 ran $at_once shards at once"
merge_start=$(grep -E '^start [0-9.]+ - 0 merge ' "$work/calls" | cut -d' ' -f2)
[ -n "$merge_start" ] || fail "the merge job did not call zembrix-cli merge: $(cat "$results/slurm/merge.out")"
last_end=$(awk '$1 == "end" && $3 != "-" { print $2 }' "$work/calls" | sort -n | tail -n 1)
awk -v merge="$merge_start" -v last="$last_end" 'BEGIN { exit !(merge >= last) }' ||
    fail "the merge started before the last shard ended"
[ "$(job_states "$merge")" = "- FAILED 1:0" ] || fail "the merge job with shard 3 missing: $(job_states "$merge")"
grep -q "no report from shard(s) 3 of 4" "$results/slurm/merge.out" ||
    fail "the merge job did not name the missing shard: $(cat "$results/slurm/merge.out")"
echo "ok: 4 shards, at most $at_once at once, failed printings succeeded and a run that could not start failed," \
    "the merge ran after them and named shard 3"

# Slurm runs a requeued task again (after a node failure or a preemption): the same shard, with --resume. A node
# that failed leaves its run's lock in the shard's logs folder, naming that node; the requeued task removes it.
mkdir -p "$results/shard-3"
printf '999999\nzembrix-cli\nnode-that-failed\n' >"$results/shard-3/Zembrix.queue.lock"
scontrol requeue "${array}_3" || fail "scontrol requeue ${array}_3 was refused"
# Slurm holds a requeued job back for a while (its begin time); the check need not wait for that.
scontrol update jobid="${array}_3" StartTime=now || fail "the requeued task's begin time could not be moved"
wait_for 120 "$array"
grep -qE "^start [0-9.]+ 3 1 publish --shard 3/4 .* --resume " "$work/calls" ||
    fail "the requeued task did not run shard 3 again with --resume: $(grep -E ' 3 ' "$work/calls")"
[ "$(job_states "$array" | awk '$1 == 3 { print $2 }')" = COMPLETED ] ||
    fail "the requeued shard 3: $(job_states "$array" | tr '\n' ';')"
[ "$(grep -c 'shard 3/4 on' "$results/slurm/shard-3.out")" -eq 2 ] ||
    fail "the requeued task's output was not appended to its first run's"
grep -q "removing the lock that the run on node-that-failed left" "$results/slurm/shard-3.out" ||
    fail "the requeued task did not say it removed the failed node's lock: $(cat "$results/slurm/shard-3.out")"
again=$(sbatch --parsable --output="$results/slurm/merge-again.out" contrib/slurm/zembrix-merge.sbatch "$results" 4 \
    "$work/zembrix-cli")
again=${again%%;*}
wait_for 120 "$again"
[ "$(job_states "$again")" = "- COMPLETED 0:0" ] ||
    fail "the merge again: $(job_states "$again"): $(cat "$results/slurm/merge-again.out")"
slurm_ended=$(date +%s.%N)
echo "ok: the requeued shard 3 resumed and completed, and the merge submitted again completed"

one_started=$(date +%s.%N)
status=0
"$cli" publish --jobs 2 --quiet --compiler "$work/compiler" --logs "$work/one" --report "$work/one.json" \
    "$work/catalogue" || status=$?
one_ended=$(date +%s.%N)
[ $status -eq 1 ] || fail "one machine's publish of the library ended with $status, not 1 (failed printings)"
same=$(compare_runs "$work/one.json" "$results/merged.json" "$results/merged" "$work") || fail "merged != one machine"
echo "ok: $same"
awk -v s="$slurm_started" -v e="$slurm_ended" -v a="$one_started" -v b="$one_ended" 'BEGIN {
    printf "time: Slurm %.1f s (4 shards 2 at a time, a failed start, a requeue, two merges); one machine %.1f s\n",
        e - s, b - a }'
echo "50-slurm: passed"
