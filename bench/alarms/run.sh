#!/usr/bin/env bash
# Alarms benchmarks, side by side in one run:
#   - the due-alarm query on embedded offices of 1,000,000 and 5,000,000 case actions (1% with the
#     alarm on), for a user with ten due alarms and a user with none; target: at most 5 ms median a
#     call at either size;
#   - ShowAlarm with ten due alarms, from process start to the tenth window drawn (the ten rest
#     in one place, the tenth on top), against a
#     ShowAlert run of the same program in the same session (median of ROUNDS interleaved runs);
#     target: at most 2 x ShowAlert.
#
#   bench/alarms/run.sh [BUILD_DIR] [ROUNDS] [ACTS...]   default: build/release, 7 rounds, 1000000 5000000
# The office databases are made on the first run and kept in BUILD_DIR/bench-data/alarms (about
# 0.5 GB for both); the desktop runs use the first size.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(realpath -m "${1:-$top/build/release}")
rounds=${2:-7}
shift $(($# < 2 ? $# : 2))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000000 5000000)
acts=${sizes[0]}
cd "$top"
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" -j "${NUVRO_JOBS:-2}" --target NuvroAlerts due-alarm-query-bench window-paint-probe >/dev/null
data="$build/bench-data/alarms"
mkdir -p "$data"

# shellcheck source=../common/table.sh
. "$top/bench/common/table.sh"
for n in "${sizes[@]}"; do
    "$build/bin/due-alarm-query-bench" "$data" "$n" 200 | bench_rows_from_output
    echo
done

# shellcheck source=../common/desktop.sh
. "$top/bench/common/desktop.sh"

# Both runs use the same program copy and the same office (the query bench's database, where
# bench.ten has ten due alarms); the killer is never started, the probe ends each run.
cp "$build/bin/NuvroAlerts" "$work/NuvroAlerts"
printf '[Database]\nDriver=sqlite\nDatabase=%s\n[Folders]\nDirAppPath=%s\n' "$data/office-$acts.db" "$work" >"$work/bench.ini"
export ORV_NUVRO_JUMPER_INI="$work/bench.ini"
probe=$build/bin/window-paint-probe
alarm=("$probe" --windows 10 --memory -- "$work/NuvroAlerts" "ShowAlarm;bench.ten")
alert=("$probe" --windows 1 --memory -- "$work/NuvroAlerts" "ShowAlert;1;ההודעה נשלחה ללקוח בהצלחה;הודעה;;30")

# One untimed round of each warms the page cache. Then each round times both, the order
# alternating; a round's two times make one ratio. The probe also gives each run's peak memory
# until its windows were drawn (ShowAlarm rests until answered, so it has no end to wait for).
"${alarm[@]}" >/dev/null 2>&1 || true
"${alert[@]}" >/dev/null 2>&1 || true
for ((r = 0; r < rounds; r++)); do
    if ((r % 2 == 0)); then
        a=$("${alarm[@]}" 2>/dev/null) || { echo "round $r: ShowAlarm did not draw ten windows" >&2; exit 1; }
        b=$("${alert[@]}" 2>/dev/null) || { echo "round $r: ShowAlert was not drawn" >&2; exit 1; }
    else
        b=$("${alert[@]}" 2>/dev/null) || { echo "round $r: ShowAlert was not drawn" >&2; exit 1; }
        a=$("${alarm[@]}" 2>/dev/null) || { echo "round $r: ShowAlarm did not draw ten windows" >&2; exit 1; }
    fi
    read -r a a_kb <<<"$a"
    read -r b b_kb <<<"$b"
    echo "$a" >>"$work/alarm.ms"
    echo "$b" >>"$work/alert.ms"
    echo "$a_kb" >>"$work/alarm.kb"
    echo "$b_kb" >>"$work/alert.kb"
    awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f\n", a / b }' >>"$work/ratio"
done
mib_alarm=$(sort -n "$work/alarm.kb" | tail -1 | awk '{ printf "%.1f", $1 / 1024 }')
mib_alert=$(sort -n "$work/alert.kb" | tail -1 | awk '{ printf "%.1f", $1 / 1024 }')
ms_alarm=$(median <"$work/alarm.ms")
ms_alert=$(median <"$work/alert.ms")
ratio=$(median <"$work/ratio")
spread=$(sort -g "$work/ratio" | awk 'NR == 1 {lo = $1} {hi = $1} END {printf "%.2f-%.2f", lo, hi}')
awk -v a="$ms_alarm" -v b="$ms_alert" -v ma="$mib_alarm" -v mb="$mib_alert" -v q="$ratio" -v s="$spread" -v n="$rounds" 'BEGIN {
    printf "Start to windows drawn on a virtual desktop, %d rounds, order alternating\n", n
    printf "  %-36s %8.1f ms  peak %5.1f MiB\n", "NuvroAlerts ShowAlert (1st window)", b, mb
    printf "  %-36s %8.1f ms  peak %5.1f MiB  ratio %.2f (%s) (target <= 2.00)\n", "NuvroAlerts ShowAlarm (10th window)", a, ma, q, s
}'
bench_row "\`ShowAlarm\`, ten due, start to the tenth window drawn" "$ms_alarm ms" "\`ShowAlert\` $ms_alert ms" \
    "$(printf '%.2fx (%s)' "$ratio" "$spread")" "$mib_alarm / $mib_alert MiB" "<=2.0x"
