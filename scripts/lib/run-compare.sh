# Comparing the results of runs of the batch command through their reports (needs jq). Sourced.

# report_outcomes REPORT: "outcome path" of every package, in the queue's order.
report_outcomes() { jq -r '.packages[] | "\(.outcome) \(.path)"' "$1"; }

# report_failed_texts REPORT: each failed package ("== path") followed by its error log's text, with the time of
# day that the compiler writes into its header taken out.
report_failed_texts() {
    jq -r '.packages[] | select(.outcome == "failed") | "\(.path)\t\(.errorLog)"' "$1" |
        while IFS=$'\t' read -r package log; do
            echo "== $package"
            sed -E 's/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/<time>/g' "$log"
        done
}

# compare_runs ONE MERGED LOGS WORK: fails (status 1, saying why on standard error) unless the report MERGED has the
# packages of the report ONE with the same outcomes, the same counts and the same error log texts, and the logs
# folder LOGS holds one error log per failure. WORK is a folder for the lists compared. Prints what it compared.
compare_runs() {
    local one=$1 merged=$2 logs=$3 work=$4 total failed found
    report_outcomes "$one" >"$work/one.outcomes"
    report_outcomes "$merged" >"$work/merged.outcomes"
    total=$(wc -l <"$work/one.outcomes")
    failed=$(grep -c '^failed ' "$work/one.outcomes" || true)
    if [ "$total" -eq 0 ] || [ "$failed" -eq 0 ]; then
        echo "one machine's run has $total packages, $failed failed: nothing to compare" >&2
        return 1
    fi
    if ! diff -u "$work/one.outcomes" "$work/merged.outcomes" >&2; then
        echo "the merged run's packages are not one machine's: printed and failed differ (above)" >&2
        return 1
    fi
    if [ "$(jq -cS .counts "$merged")" != "$(jq -cS .counts "$one")" ]; then
        echo "the merged counts $(jq -cS .counts "$merged") are not $(jq -cS .counts "$one")" >&2
        return 1
    fi
    report_failed_texts "$one" >"$work/one.texts"
    report_failed_texts "$merged" >"$work/merged.texts"
    if ! diff "$work/one.texts" "$work/merged.texts" >"$work/texts.diff"; then
        echo "error log texts differ: $(head -n 20 "$work/texts.diff")" >&2
        return 1
    fi
    if [ "$(grep -c '^ERROR: ' "$work/merged.texts")" -lt "$failed" ]; then
        echo "the merged error logs lack their errors" >&2
        return 1
    fi
    found=$(find "$logs" -maxdepth 1 -name '*.err' | wc -l)
    if [ "$found" -ne "$failed" ]; then
        echo "the merged folder holds $found error logs for $failed failures" >&2
        return 1
    fi
    echo "merged = one machine: $((total - failed)) printed, $failed failed, the same error log texts"
}
