#!/bin/bash
# One shard of a catalogue, as a task of a Slurm job array: task K of an array 1-N compiles the packages of shard
# K/N with zembrix-cli publish, into a logs folder, a report and a JUnit file of its own under RESULTS.
#
#   sbatch --array=1-N%M zembrix-shard.sbatch RESULTS N ZEMBRIX-CLI [publish options] PATH...
#
# N may be given as "" to take the array's size (SLURM_ARRAY_TASK_COUNT); submit.sh always passes it, so that
# tasks submitted again on their own (--array=3) still split the catalogue into N. Every task must be given the
# same PATH arguments in the same order: a package's shard follows from its path below the PATH it is found under.
#
# Failed printings are results, not a failure of the task: zembrix-cli's status 1 (some packages failed) ends the
# task with 0, and the failures are in the task's report and logs folder. The task fails when its run could not
# start (status 3), was used wrongly (2) or was interrupted (130); anything else is passed on as well.
# --resume lets a task that Slurm runs again (requeued after a node failure or preemption) carry on where the
# killed run stopped; a task that had not begun simply starts.
#SBATCH --job-name=zembrix-shard
#SBATCH --requeue
#SBATCH --open-mode=append
set -u
if [ $# -lt 3 ]; then
    echo "usage: sbatch --array=1-N zembrix-shard.sbatch RESULTS N ZEMBRIX-CLI [publish options] PATH..." >&2
    exit 2
fi
results=$1
shards=${2:-${SLURM_ARRAY_TASK_COUNT:-}}
cli=$3
shift 3
task=${SLURM_ARRAY_TASK_ID:-}
if ! [[ $task =~ ^[0-9]+$ && $shards =~ ^[0-9]+$ ]] || ((task < 1 || task > shards)); then
    echo "zembrix-shard: array task \"$task\" is not a shard from 1 to \"$shards\": submit with --array=1-$shards" >&2
    exit 2
fi
echo "zembrix-shard: shard $task/$shards on $(hostname), run $((${SLURM_RESTART_COUNT:-0} + 1))"
"$cli" publish --shard "$task/$shards" --logs "$results/shard-$task" --report "$results/shard-$task.json" \
    --junit "$results/shard-$task.xml" --resume "$@"
status=$?
case $status in
0 | 1) exit 0 ;;
*)
    echo "zembrix-shard: shard $task/$shards: zembrix-cli ended with status $status" >&2
    exit "$status"
    ;;
esac
