#!/usr/bin/env bash
# Runs every benchmark script (bench/<area>/run.sh), each beside its peers, then prints one table
# of the headline figures: medians of paired, alternating rounds with the spread of the ratios,
# and the peak memory of both sides. Each script builds what it needs in a release build and
# starts its own virtual display or servers; each prints its own details as it goes.
#
#   bench/run.sh [AREA...]      default: every area
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
rows=$(mktemp)
trap 'rm -f "$rows"' EXIT
export NUVRO_BENCH_ROWS=$rows
areas=("$@")
[ ${#areas[@]} -gt 0 ] || for script in "$here"/*/run.sh; do areas+=("$(basename "$(dirname "$script")")"); done
status=0
for area in "${areas[@]}"; do
    echo "== $area"
    bash "$here/$area/run.sh" || { echo "== $area failed" >&2; status=1; }
done

printf '\nMeasured %s on %s cores (release build)\n\n' "$(date +%Y-%m-%d)" "$(nproc)"
printf '| work | ours | peer | ratio (spread) | peak memory, ours / peer | bar |\n'
printf '|---|---|---|---|---|---|\n'
awk -F'\t' '{ printf "| %s | %s | %s | %s | %s | %s |\n", $1, $2, $3, $4, $5, $6 }' "$rows"
exit $status
