# Sourced by the benchmark scripts: bench_row adds one row to the table that bench/run.sh prints,
# in the file named by NUVRO_BENCH_ROWS (a script run alone prints only its own lines).
#   bench_row WORK OURS PEER "RATIO (SPREAD)" "PEAK MEMORY, OURS / PEER" BAR
bench_row() {
    [ -z "${NUVRO_BENCH_ROWS:-}" ] || printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$@" >>"$NUVRO_BENCH_ROWS"
}
