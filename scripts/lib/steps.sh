# Steps of a long script, timed: `step NAME COMMAND...` runs the command as one step, and `steps_table` prints every
# step so far with its clock time, its processor time (user and system, of the command and everything it waited
# for) and what the compiler cache answered during it. Sourced by scripts/test.sh.

steps_rows=()
steps_clock_total=0
steps_cpu_total=0
steps_hits_total=0
steps_misses_total=0

# "hits misses" of the compiler cache so far (0 0 without ccache).
steps_cache_counts() {
    if command -v ccache >/dev/null; then
        ccache --print-stats 2>/dev/null |
            awk -F'\t' '$1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { h += $2 }
                        $1 == "cache_miss" { m += $2 } END { print h + 0, m + 0 }'
    else
        echo 0 0
    fi
}

# 754 seconds as "12:34".
steps_minutes() {
    awk -v s="$1" 'BEGIN { printf "%d:%02d", int(s / 60), int(s % 60) }'
}

steps_rate() {
    awk -v h="$1" -v m="$2" 'BEGIN { if (h + m == 0) print "-"; else printf "%d/%d (%.0f %%)", h, h + m, 100 * h / (h + m) }'
}

steps_add_row() {
    local name=$1 clock=$2 cpu=$3 hits=$4 misses=$5 result=$6
    steps_rows+=("$(printf '%-26s %7s %7s  %-18s %s' "$name" "$(steps_minutes "$clock")" "$(steps_minutes "$cpu")" \
        "$(steps_rate "$hits" "$misses")" "$result")")
    steps_clock_total=$(awk -v a="$steps_clock_total" -v b="$clock" 'BEGIN { print a + b }')
    steps_cpu_total=$(awk -v a="$steps_cpu_total" -v b="$cpu" 'BEGIN { print a + b }')
    steps_hits_total=$((steps_hits_total + hits))
    steps_misses_total=$((steps_misses_total + misses))
}

# step NAME COMMAND [ARG...]: runs the command, records its row, and returns its status.
step() {
    local name=$1
    shift
    echo "== $name"
    local times_file status start hits0 misses0 hits1 misses1
    times_file=$(mktemp)
    read -r hits0 misses0 < <(steps_cache_counts)
    start=$EPOCHREALTIME
    set +e
    /usr/bin/time -f '%U %S' -o "$times_file" "$@"
    status=$?
    set -e
    local clock cpu
    clock=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { print b - a }')
    # GNU time writes a note before its figures when the command failed; the figures are on the last line.
    cpu=$(tail -n 1 "$times_file" | awk 'NF == 2 { print $1 + $2; exit } { print 0 }')
    rm -f "$times_file"
    read -r hits1 misses1 < <(steps_cache_counts)
    steps_add_row "$name" "$clock" "$cpu" $((hits1 - hits0)) $((misses1 - misses0)) \
        "$([ "$status" = 0 ] && echo ok || echo "FAILED ($status)")"
    return "$status"
}

steps_table() {
    [ ${#steps_rows[@]} -gt 0 ] || return 0
    echo
    printf '%-26s %7s %7s  %-18s %s\n' step clock cpu "compiler cache" result
    printf '%s\n' "${steps_rows[@]}"
    printf '%-26s %7s %7s  %-18s\n' total "$(steps_minutes "$steps_clock_total")" "$(steps_minutes "$steps_cpu_total")" \
        "$(steps_rate "$steps_hits_total" "$steps_misses_total")"
    if command -v ccache >/dev/null; then
        echo "compiler cache: $(ccache --get-config cache_dir), $(ccache --print-stats |
            awk -F'\t' '$1 == "cache_size_kibibyte" { printf "%.0f MiB", $2 / 1024 }') of $(ccache --get-config max_size)"
    fi
}
