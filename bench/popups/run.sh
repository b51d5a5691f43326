#!/usr/bin/env bash
# Pop-up start-up benchmark, on a virtual desktop (Xvfb, openbox, tint2), side by side in one run:
#   - time from process start to the first drawing of a ShowAlert window, against zenity --info and
#     yad showing the same message. Each round times all three, the order turning by one each
#     round; a round's figures make one ratio per peer, and the median and spread of those ratios
#     are printed;
#   - peak memory (maximum resident set) of whole runs: ShowAlert slides in, rests 30 ticks and
#     slides out; zenity and yad close themselves after a second (--timeout=1).
# Targets: at most 0.3 x zenity, at most 0.6 x yad, at most 40 MB.
#
#   bench/popups/run.sh [BUILD_DIR] [ROUNDS]     default: build/release, 15 rounds
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(realpath -m "${1:-$top/build/release}")
rounds=${2:-15}
if [ "${NUVRO_BENCH_PREBUILT:-}" != 1 ]; then
    (cd "$top" && cmake --preset release -B "$build" >/dev/null &&
        cmake --build "$build" -j "${NUVRO_JOBS:-2}" --target NuvroAlerts window-paint-probe >/dev/null)
fi
probe=$build/bin/window-paint-probe
alerts=$build/bin/NuvroAlerts
for tool in zenity yad /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing $tool (tools/deps/popups.txt)" >&2; exit 1; }
done

# shellcheck source=../common/desktop.sh
. "$top/bench/common/desktop.sh"
# shellcheck source=../common/table.sh
. "$top/bench/common/table.sh"

# The program in a folder of its own: its log and embedded database are made beside it.
cp "$alerts" "$work/NuvroAlerts"
title="הודעה"
message="ההודעה נשלחה ללקוח בהצלחה"
ours=("$work/NuvroAlerts" "ShowAlert;1;$message;$title;;30")
zen=(zenity --info "--title=$title" "--text=$message")
yadc=(yad "--title=$title" "--text=$message")
names=(ours zen yadc)

# One untimed round warms the page cache and creates the database.
for cmd in "${names[@]}"; do
    declare -n c=$cmd
    "$probe" -- "${c[@]}" >/dev/null 2>&1 || true
done

declare -A ms
zen_ratios=()
yad_ratios=()
for ((r = 0; r < rounds; r++)); do
    for ((i = 0; i < 3; i++)); do
        cmd=${names[(r + i) % 3]}
        declare -n c=$cmd
        ms[$cmd]=$("$probe" -- "${c[@]}" 2>/dev/null) || { echo "round $r: $cmd was not drawn" >&2; exit 1; }
        echo "${ms[$cmd]}" >>"$work/$cmd.ms"
    done
    zen_ratios+=("$(awk -v a="${ms[ours]}" -v b="${ms[zen]}" 'BEGIN { printf "%.3f", a / b }')")
    yad_ratios+=("$(awk -v a="${ms[ours]}" -v b="${ms[yadc]}" 'BEGIN { printf "%.3f", a / b }')")
done
spread() { sort -g | awk 'NR == 1 {lo = $1} {hi = $1} END {printf "%.2f-%.2f", lo, hi}'; }

# Peak memory of whole runs, the largest of three each.
peak_mib() {
    local kb peak=0
    for _ in 1 2 3; do
        kb=$(/usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1)
        [ "$kb" -gt "$peak" ] && peak=$kb
    done
    awk -v kb="$peak" 'BEGIN { printf "%.1f", kb / 1024 }'
}
mem_ours=$(peak_mib "${ours[@]}")
mem_zen=$(peak_mib "${zen[@]}" --timeout=1)
mem_yad=$(peak_mib "${yadc[@]}" --timeout=1)

ms_ours=$(median <"$work/ours.ms")
ms_zen=$(median <"$work/zen.ms")
ms_yad=$(median <"$work/yadc.ms")
r_zen=$(printf '%s\n' "${zen_ratios[@]}" | median)
r_yad=$(printf '%s\n' "${yad_ratios[@]}" | median)
s_zen=$(printf '%s\n' "${zen_ratios[@]}" | spread)
s_yad=$(printf '%s\n' "${yad_ratios[@]}" | spread)
printf 'Start to first paint on a virtual desktop, %d rounds, order turning, %d cores\n' "$rounds" "$(nproc)"
printf '  %-22s %7.1f ms  peak %5.1f MiB (target <= 40 MB)\n' "NuvroAlerts ShowAlert" "$ms_ours" "$mem_ours"
printf '  %-22s %7.1f ms  peak %5.1f MiB  ratio %.2f (%s) (target <= 0.30)\n' \
    "zenity --info" "$ms_zen" "$mem_zen" "$r_zen" "$s_zen"
printf '  %-22s %7.1f ms  peak %5.1f MiB  ratio %.2f (%s) (target <= 0.60)\n' \
    "yad" "$ms_yad" "$mem_yad" "$r_yad" "$s_yad"
bench_row "\`ShowAlert\`, start to first paint" "$ms_ours ms" "zenity --info $ms_zen ms" \
    "$(printf '%.2fx (%s)' "$r_zen" "$s_zen")" "$mem_ours / $mem_zen MiB" "<=0.3x, <=40 MB"
bench_row "\`ShowAlert\`, start to first paint" "$ms_ours ms" "yad $ms_yad ms" \
    "$(printf '%.2fx (%s)' "$r_yad" "$s_yad")" "$mem_ours / $mem_yad MiB" "<=0.6x"
