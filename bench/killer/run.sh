#!/usr/bin/env bash
# Builds the optimised OrvKillProc and its benchmark, then runs it: OrvKillProc and pkill -x end
# the same 200 of 1,000 extra processes, side by side. Usage: bench/killer/run.sh [rounds]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build="$top/build/killer-bench"
# shellcheck source=../common/table.sh
. "$top/bench/common/table.sh"
cd "$top"
cmake --preset release -B "$build" -DNUVRO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "${NUVRO_JOBS:-2}" --target OrvKillProc killer_bench killer_bench_sleeper >/dev/null
"$build/bin/killer_bench" "$build/bin/OrvKillProc" "$build/bin/killer_bench_sleeper" "${1:-7}" | bench_rows_from_output
