#!/usr/bin/env bash
# Pop-up start-up benchmark, on a virtual desktop (Xvfb, openbox, tint2):
#   - time from process start to the first drawing of a ShowAlert window, side by side in one run
#     with zenity --info and yad showing the same message (median of ROUNDS interleaved runs);
#   - peak memory (maximum resident set) of a whole ShowAlert run.
# Targets: at most 0.3 x zenity, at most 0.6 x yad, at most 40 MB.
#
#   bench/popups/run.sh [BUILD_DIR] [ROUNDS]     default: build/release, 7 rounds
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(realpath -m "${1:-$top/build/release}")
rounds=${2:-7}
(cd "$top" && cmake --preset release -B "$build" >/dev/null &&
    cmake --build "$build" -j "${NUVRO_JOBS:-2}" --target NuvroAlerts window-paint-probe >/dev/null)
probe=$build/bin/window-paint-probe
alerts=$build/bin/NuvroAlerts
for tool in zenity yad /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing $tool (tools/deps/popups.txt)" >&2; exit 1; }
done

# shellcheck source=../common/desktop.sh
. "$top/bench/common/desktop.sh"

# The program in a folder of its own: its log and embedded database are made beside it.
cp "$alerts" "$work/NuvroAlerts"
title="הודעה"
message="ההודעה נשלחה ללקוח בהצלחה"
ours=("$work/NuvroAlerts" "ShowAlert;1;$message;$title;;30")
zen=(zenity --info "--title=$title" "--text=$message")
yadc=(yad "--title=$title" "--text=$message")

# One untimed round warms the page cache and creates the database.
for cmd in ours zen yadc; do
    declare -n c=$cmd
    "$probe" -- "${c[@]}" >/dev/null 2>&1 || true
done

for ((r = 0; r < rounds; r++)); do
    for cmd in ours zen yadc; do
        declare -n c=$cmd
        "$probe" -- "${c[@]}" 2>/dev/null >>"$work/$cmd.ms" || echo "round $r: $cmd was not drawn" >&2
    done
done
ms_ours=$(median <"$work/ours.ms")
ms_zen=$(median <"$work/zen.ms")
ms_yad=$(median <"$work/yadc.ms")

# Peak memory of complete runs (slide in, 30 ticks of rest, slide out, the run ends by itself).
peak_kb=0
for _ in 1 2 3; do
    kb=$(/usr/bin/time -f %M "${ours[@]}" 2>&1 >/dev/null | tail -1)
    [ "$kb" -gt "$peak_kb" ] && peak_kb=$kb
done

awk -v o="$ms_ours" -v z="$ms_zen" -v y="$ms_yad" -v kb="$peak_kb" -v n="$rounds" 'BEGIN {
    printf "Start to first paint on a virtual desktop (median of %d runs)\n", n
    printf "  %-22s %8.1f ms\n", "NuvroAlerts ShowAlert", o
    printf "  %-22s %8.1f ms   ratio %.2f (target <= 0.30)\n", "zenity --info", z, o / z
    printf "  %-22s %8.1f ms   ratio %.2f (target <= 0.60)\n", "yad", y, o / y
    printf "Peak memory of a ShowAlert run: %.1f MB (target <= 40 MB)\n", kb / 1024
}'
