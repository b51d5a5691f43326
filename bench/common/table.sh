# Sourced by the benchmark scripts: rows of the table that bench/run.sh prints, kept in the file
# named by NUVRO_BENCH_ROWS (a script run alone prints only its own lines). A row is six fields:
# work, ours, peer, ratio (spread), peak memory (ours / peer), bar; any may be empty.

#   bench_row WORK OURS PEER "RATIO (SPREAD)" "PEAK MEMORY, OURS / PEER" BAR
bench_row() {
    [ -z "${NUVRO_BENCH_ROWS:-}" ] || printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$@" >>"$NUVRO_BENCH_ROWS"
}

# Passes a benchmark program's output through, keeping its lines "row<TAB>field<TAB>..." as rows.
bench_rows_from_output() {
    local line
    while IFS= read -r line; do
        if [[ $line == row$'\t'* ]]; then
            [ -z "${NUVRO_BENCH_ROWS:-}" ] || printf '%s\n' "${line#row$'\t'}" >>"$NUVRO_BENCH_ROWS"
        else
            printf '%s\n' "$line"
        fi
    done
}
