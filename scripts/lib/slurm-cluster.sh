# shellcheck shell=bash
# A one-host Slurm cluster for checks, sourced (not run) by scripts that need a real Slurm engine. Needs root and
# Debian's slurm-wlm and munge (scripts/deps/test-slurm.list).
#
#   slurm_cluster_start STATE   starts munged, slurmctld and slurmd with everything (configuration, key, sockets,
#                               state, spool, logs, pid files) in the folder STATE; exports SLURM_CONF for the
#                               client commands. Returns non-zero, saying which daemon did not come up and why.
#   slurm_cluster_stop          cancels what is left of the cluster's jobs and stops the daemons it started (by
#                               their process ids); safe to call more than once, also after a failed start.
#   slurm_wait_jobs SECONDS ID...  waits until the jobs have left the queue; non-zero when they have not in time.
#
# The configuration is Debian's one-controller, one-node example (slurm.conf.simple.gz among slurm-client's
# documentation) made to fit this host: its own name and CPU count, process tracking without cgroups
# (proctrack/linuxproc, task/none), cores (not memory) as the consumable, ports that are free, and a partition that
# lets a job that asks for it (--oversubscribe) share a CPU with up to three others.

slurm_cluster_example=/usr/share/doc/slurm-client/examples/slurm.conf.simple.gz
slurm_cluster_state=
slurm_cluster_pids=()

slurm_cluster_fail() {
    echo "slurm cluster: $*" >&2
    return 1
}

# The first TCP port from $1 on that nothing listens on.
slurm_cluster_free_port() {
    local port=$1
    while ss -Htln "sport = :$port" 2>/dev/null | grep -q .; do
        port=$((port + 1))
    done
    echo "$port"
}

# Waits up to $1 seconds for the command $2... to succeed.
slurm_cluster_wait_for() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || return 1
        sleep 0.5
    done
}

# The last lines of a daemon's log, to say why it did not come up.
slurm_cluster_log_tail() {
    [ -f "$1" ] && tail -n 15 "$1" | sed 's/^/    /' >&2
    return 0
}

slurm_cluster_remember_pid() {
    local pid
    pid=$(cat "$1" 2>/dev/null) && [ -n "$pid" ] && slurm_cluster_pids+=("$pid")
    return 0
}

slurm_cluster_start() {
    local state=$1
    [ "$(id -u)" -eq 0 ] || { slurm_cluster_fail "the daemons must be started as root"; return 1; }
    local tool
    for tool in munged mungekey munge slurmctld slurmd sbatch scontrol sinfo squeue scancel ss; do
        command -v "$tool" >/dev/null ||
            { slurm_cluster_fail "$tool is missing: install scripts/deps/test-slurm.list"; return 1; }
    done
    [ -f "$slurm_cluster_example" ] || { slurm_cluster_fail "$slurm_cluster_example is missing"; return 1; }

    slurm_cluster_state=$(cd "$state" && pwd)
    state=$slurm_cluster_state
    # munged runs as its own user and insists that everyone may pass through the folders above its socket.
    chmod 711 "$state"
    mkdir -p "$state/munge" "$state/ctld" "$state/spool" "$state/log"
    chown munge:munge "$state/munge"
    chmod 711 "$state/munge"
    runuser -u munge -- mungekey --create --keyfile="$state/munge/munge.key" ||
        { slurm_cluster_fail "munge could not make its key"; return 1; }
    runuser -u munge -- munged --socket="$state/munge/munge.socket" --key-file="$state/munge/munge.key" \
        --pid-file="$state/munge/munged.pid" --log-file="$state/munge/munged.log" \
        --seed-file="$state/munge/munged.seed" ||
        { slurm_cluster_fail "munged did not start:"; slurm_cluster_log_tail "$state/munge/munged.log"; return 1; }
    slurm_cluster_remember_pid "$state/munge/munged.pid"
    if ! munge -S "$state/munge/munge.socket" -n | unmunge -S "$state/munge/munge.socket" >/dev/null; then
        slurm_cluster_fail "munged does not answer on $state/munge/munge.socket:"
        slurm_cluster_log_tail "$state/munge/munged.log"
        return 1
    fi

    local host cpus ctld_port slurmd_port
    host=$(hostname -s)
    cpus=$(nproc)
    ctld_port=$(slurm_cluster_free_port 16817)
    slurmd_port=$(slurm_cluster_free_port $((ctld_port + 1)))
    export SLURM_CONF=$state/slurm.conf
    zcat "$slurm_cluster_example" | sed \
        -e "s|^ClusterName=.*|ClusterName=zembrixcheck|" \
        -e "s|^SlurmctldHost=.*|SlurmctldHost=$host|" \
        -e "s|^ProctrackType=.*|ProctrackType=proctrack/linuxproc|" \
        -e "s|^TaskPlugin=.*|TaskPlugin=task/none|" \
        -e "s|^SlurmUser=.*|SlurmUser=root|" \
        -e "s|^SlurmctldPidFile=.*|SlurmctldPidFile=$state/slurmctld.pid|" \
        -e "s|^SlurmdPidFile=.*|SlurmdPidFile=$state/slurmd.pid|" \
        -e "s|^SlurmdSpoolDir=.*|SlurmdSpoolDir=$state/spool|" \
        -e "s|^StateSaveLocation=.*|StateSaveLocation=$state/ctld|" \
        -e "s|^SlurmctldLogFile=.*|SlurmctldLogFile=$state/log/slurmctld.log|" \
        -e "s|^SlurmdLogFile=.*|SlurmdLogFile=$state/log/slurmd.log|" \
        -e "s|^SelectTypeParameters=.*|SelectTypeParameters=CR_Core|" \
        -e "s|^NodeName=.*|NodeName=$host CPUs=$cpus State=UNKNOWN|" \
        -e "s|^PartitionName=.*|PartitionName=check Nodes=ALL Default=YES MaxTime=INFINITE State=UP OverSubscribe=YES:4|" \
        >"$SLURM_CONF"
    cat >>"$SLURM_CONF" <<EOF
AuthInfo=socket=$state/munge/munge.socket
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
EOF
    grep -q "^NodeName=$host CPUs=$cpus" "$SLURM_CONF" ||
        { slurm_cluster_fail "the example configuration no longer has the lines this check rewrites"; return 1; }

    # -i: a fresh controller, whatever state a former run may have left (there is none in a new folder).
    slurmctld -i || { slurm_cluster_fail "slurmctld did not start:"; slurm_cluster_log_tail "$state/log/slurmctld.log"; return 1; }
    slurm_cluster_wait_for 10 test -s "$state/slurmctld.pid"
    slurm_cluster_remember_pid "$state/slurmctld.pid"
    if ! slurm_cluster_wait_for 30 scontrol ping; then
        slurm_cluster_fail "slurmctld does not answer (scontrol ping):"
        slurm_cluster_log_tail "$state/log/slurmctld.log"
        return 1
    fi
    slurmd || { slurm_cluster_fail "slurmd did not start:"; slurm_cluster_log_tail "$state/log/slurmd.log"; return 1; }
    slurm_cluster_wait_for 10 test -s "$state/slurmd.pid"
    slurm_cluster_remember_pid "$state/slurmd.pid"
    if ! slurm_cluster_wait_for 30 slurm_cluster_node_idle "$host"; then
        slurm_cluster_fail "node $host did not become idle: $(sinfo -h -N -o '%T %E' 2>&1)"
        slurm_cluster_log_tail "$state/log/slurmd.log"
        slurm_cluster_log_tail "$state/log/slurmctld.log"
        return 1
    fi
}

slurm_cluster_node_idle() {
    [ "$(sinfo -h -n "$1" -o %T 2>/dev/null)" = idle ]
}

slurm_wait_jobs() {
    local seconds=$1
    shift
    local ids
    ids=$(IFS=,; echo "$*")
    slurm_cluster_wait_for "$seconds" slurm_cluster_jobs_gone "$ids"
}

slurm_cluster_jobs_gone() {
    [ -z "$(squeue -h -j "$1" -o %i 2>/dev/null)" ]
}

slurm_cluster_stop() {
    if [ -n "$slurm_cluster_state" ] && [ -n "${SLURM_CONF:-}" ] && [ -f "$SLURM_CONF" ]; then
        # Jobs go first, while slurmd can still end their processes.
        local jobs
        jobs=$(squeue -h -o %F 2>/dev/null | sort -u)
        if [ -n "$jobs" ]; then
            # shellcheck disable=SC2086 # one job id a word
            scancel $jobs >/dev/null 2>&1
            slurm_cluster_wait_for 30 slurm_cluster_queue_empty ||
                echo "slurm cluster: jobs still listed after 30 s: $(squeue -h 2>&1)" >&2
        fi
    fi
    local pid i
    # Stopped in the reverse order of their start: slurmd, slurmctld, munged.
    for ((i = ${#slurm_cluster_pids[@]} - 1; i >= 0; i--)); do
        pid=${slurm_cluster_pids[i]}
        kill -TERM "$pid" 2>/dev/null || continue
        slurm_cluster_wait_for 15 slurm_cluster_gone "$pid" || kill -KILL "$pid" 2>/dev/null
    done
    slurm_cluster_pids=()
    slurm_cluster_state=
    return 0
}

slurm_cluster_queue_empty() {
    [ -z "$(squeue -h -o %i 2>/dev/null)" ]
}

slurm_cluster_gone() {
    ! kill -0 "$1" 2>/dev/null
}
