#!/usr/bin/env bash
# Builds the libFuzzer targets (preset fuzz) and runs each for a while from its seed corpus.
#
#   tools/run-fuzzers.sh [seconds] [target...]
#
# seconds: how long each target runs (default 30). Targets: all of fuzz/CMakeLists.txt unless named.
# New inputs collect in build/fuzz/corpus/<target>/, so later and longer runs go on from there; the
# seeds in fuzz/corpus/<target>/ are only read. A crash leaves its input in build/fuzz/findings/
# and makes the script fail.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-30}
shift || true
"$top/tools/build.sh" fuzz
cd "$top"
bin=build/fuzz/fuzz
if [ "$#" -gt 0 ]; then
    targets=("$@")
else
    mapfile -t targets < <(sed '/^$/d' "$bin/targets.txt")
fi
mkdir -p build/fuzz/findings
# Leaks of the system's libraries, kept for the life of the process, are not findings.
export LSAN_OPTIONS="suppressions=$top/tools/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
status=0
for target in "${targets[@]}"; do
    corpus=build/fuzz/corpus/$target
    mkdir -p "$corpus"
    echo "== fuzz_$target for ${seconds}s"
    # Reports go to a log; only the summary and any finding are shown.
    log=build/fuzz/findings/$target.log
    if "$bin/fuzz_$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="build/fuzz/findings/$target-" "$corpus" "fuzz/corpus/$target" >"$log" 2>&1; then
        grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb|^#[0-9]+.*DONE' "$log" || true
    else
        echo "fuzz_$target found a fault (input and report in build/fuzz/findings/):"
        tail -n 60 "$log"
        status=1
    fi
done
exit $status
