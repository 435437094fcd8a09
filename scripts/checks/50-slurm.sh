#!/usr/bin/env bash
# A real Slurm engine on this machine (scripts/lib/slurm-cluster.sh: munged, slurmctld and slurmd started here, in a
# temporary folder, and stopped at the end whatever happens). Fails, saying why, when a daemon does not come up.
#   1. What the shipped job scripts rely on: a job array runs no more tasks at once than its cap (--array=1-4%2)
#      although the node could run all four, and a job submitted with --dependency=afterany runs after every task,
#      also when one of them failed.
#   2. contrib/slurm/ as a user submits it (submit.sh), with a stand-in for the batch command that records how it
#      was called: each task runs its own shard with its own results, at most two at once; a run with failed
#      printings (status 1) is a task that succeeded, one that could not start (3) a task that failed; the merge runs
#      after the array and names the shard that left no report; a requeued task runs its shard again with --resume.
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

echo "== 2. contrib/slurm/ with a stand-in for zembrix-cli"
# The stand-in records each call; shard 2 has failed printings (status 1), shard 3 cannot start (status 3).
cat >"$work/zembrix-cli" <<'EOF'
#!/bin/bash
record=$ZEMBRIX_CHECK_CALLS
task=${SLURM_ARRAY_TASK_ID:--}
echo "start $(date +%s.%N) $task ${SLURM_RESTART_COUNT:-0} $*" >>"$record"
status=0
if [ "$1" = publish ]; then
    shard=${3%/*}
    case $shard in
    2) status=1 ;;
    3) status=3 ;;
    esac
    if [ $status -ne 3 ]; then
        mkdir -p "$5"
        echo '{"format": "zembrix-run-report"}' >"$7"
    fi
    sleep 1
fi
echo "end $(date +%s.%N) $task" >>"$record"
exit $status
EOF
chmod +x "$work/zembrix-cli"
mkdir "$work/catalogue"
export ZEMBRIX_CHECK_CALLS=$work/calls
results=$work/results
submitted=$(bash contrib/slurm/submit.sh --shards 4 --at-once 2 --results "$results" --cli "$work/zembrix-cli" \
    --map /mnt/cat=/srv/cat --sbatch=--oversubscribe -- --compiler /opt/quarvel "$work/catalogue")
echo "$submitted"
array=$(sed -nE 's/^shards: job ([0-9]+).*/\1/p' <<<"$submitted")
merge=$(sed -nE 's/.*merge: job ([0-9]+).*/\1/p' <<<"$submitted")
if [ -z "$array" ] || [ -z "$merge" ]; then fail "submit.sh did not name its jobs"; fi
wait_for 120 "$array" "$merge"

states=$(job_states "$array" | tr '\n' ';')
[ "$states" = "1 COMPLETED 0:0;2 COMPLETED 0:0;3 FAILED 3:0;4 COMPLETED 0:0;" ] ||
    fail "shard tasks (failed printings succeed, a run that cannot start fails): $states"
for shard in 1 2 3 4; do
    expected="publish --shard $shard/4 --logs $results/shard-$shard --report $results/shard-$shard.json --junit $results/shard-$shard.xml --resume --compiler /opt/quarvel $work/catalogue"
    called=$(grep -E "^start [0-9.]+ $shard 0 " "$work/calls" | cut -d' ' -f5-)
    [ "$called" = "$expected" ] || fail "shard $shard was called as: $called"
done
grep -E '^(start|end) [0-9.]+ [0-9]' "$work/calls" >"$work/shard.events"
at_once=$(most_at_once "$work/shard.events")
[ "$at_once" -le 2 ] || fail "submit.sh --at-once 2 ran $at_once shards at once"
merge_call=$(grep -E '^start [0-9.]+ - 0 merge ' "$work/calls" | cut -d' ' -f5-)
expected="merge --into $results/merged --report $results/merged.json --junit $results/merged.xml --map /mnt/cat=/srv/cat $results/shard-1 $results/shard-1.json $results/shard-2 $results/shard-2.json $results/shard-4 $results/shard-4.json"
[ "$merge_call" = "$expected" ] || fail "the merge was called as: $merge_call"
merge_start=$(grep -E '^start [0-9.]+ - 0 merge ' "$work/calls" | cut -d' ' -f2)
last_end=$(awk '$1 == "end" && $3 != "-" { print $2 }' "$work/calls" | sort -n | tail -n 1)
awk -v merge="$merge_start" -v last="$last_end" 'BEGIN { exit !(merge >= last) }' ||
    fail "the merge started before the last shard ended"
[ "$(job_states "$merge")" = "- FAILED 1:0" ] || fail "the merge job with shard 3 missing: $(job_states "$merge")"
grep -q "no report from shard(s) 3 of 4" "$results/slurm/merge.out" ||
    fail "the merge job did not name the missing shard: $(cat "$results/slurm/merge.out")"

# Slurm runs a requeued task again (after a node failure or a preemption): the same shard, with --resume.
scontrol requeue "${array}_4" || fail "scontrol requeue ${array}_4 was refused"
# Slurm holds a requeued job back for a while (its begin time); the check need not wait for that.
scontrol update jobid="${array}_4" StartTime=now || fail "the requeued task's begin time could not be moved"
wait_for 120 "$array"
grep -qE "^start [0-9.]+ 4 1 publish --shard 4/4 .* --resume " "$work/calls" ||
    fail "the requeued task did not run shard 4 again with --resume: $(grep -E ' 4 ' "$work/calls")"
[ "$(grep -c 'shard 4/4 on' "$results/slurm/shard-4.out")" -eq 2 ] ||
    fail "the requeued task's output was not appended to its first run's"
echo "ok: 4 shards, at most $at_once at once, status 1 succeeded and 3 failed, the merge ran after them and named shard 3, a requeued task resumed"
echo "50-slurm: passed"
