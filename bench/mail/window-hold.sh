#!/usr/bin/env bash
# How long the download window's thread is held while GetEmails runs: the real verb, its window
# (offscreen) and its work in one process, against the loopback POP3 server (STLS, the test CA),
# into a fresh embedded office database and .eml files. A 10 ms timer on the window's thread
# measures the longest it came back late, from the verb's return until the window has gone; that is
# how long a repaint, the close button or a screen reader's question waits. It stands in for the
# window's answers as the user and assistive technology see them (the whole program, started by
# its loader, is timed by run.sh).
#
# Each round runs the work on a thread of its own (as the program does) beside the work on the
# window's thread (as when no thread is to be had; forced here by a thread starter that refuses),
# the order alternating, the same messages waiting in two mailboxes. A round's two holds make one
# ratio (own thread / window's thread); the median and spread of the ratios, the median holds and
# run times, and the peak memory (max RSS) of both are printed. Bar: the own thread's hold at most
# 100 ms.
#
#   bench/mail/window-hold.sh [BUILD_DIR] [ROUNDS]
#
# Cases: 1,000 messages of about 20 KB, one message with a 40 MB attachment.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(realpath -m "${1:-$top/build/release}")
rounds=${2:-5}
# NUVRO_BENCH_PREBUILT=1: BUILD_DIR is used as it is (no configure, no build).
if [ "${NUVRO_BENCH_PREBUILT:-}" != 1 ]; then
    (cd "$top" && cmake --preset release -B "$build" >/dev/null &&
        cmake --build "$build" -j "${NUVRO_JOBS:-2}" --target nuvro_mail_bench_windowhold >/dev/null)
fi
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (apt-get install time)" >&2; exit 2; }
program="$build/bin/nuvro_mail_bench_windowhold"
[ -x "$program" ] || { echo "no $program" >&2; exit 2; }

# shellcheck source=../common/mailboxes.sh
. "$top/bench/common/mailboxes.sh"
start_mail_servers

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
spread() { printf '%s\n' "$@" | sort -g | awk 'NR==1 {lo=$1} {hi=$1} END {printf "%s-%s", lo, hi}'; }

download() { # mode login -> hold ms kb
    local office="$work/office-$1" line
    rm -rf "$office"
    line=$(QT_QPA_PLATFORM=offscreen /usr/bin/time -f %M -o "$work/$1.kb" \
        "$program" "$office" "127.0.0.1:$POP3_PORT" "$2" "$2-secret" "$CA_FILE" "$1")
    case "$line" in
    "messages=$expect "*) ;;
    *) echo "$1: $line (expected $expect messages)" >&2; exit 1 ;;
    esac
    hold=$(printf '%s' "$line" | sed 's/.*hold_ms=\([0-9]*\).*/\1/')
    ms=$(printf '%s' "$line" | sed 's/.*total_ms=\([0-9]*\).*/\1/')
    verb=$(printf '%s' "$line" | sed 's/.*verb_ms=\([0-9]*\).*/\1/')
    kb=$(tail -1 "$work/$1.kb")
}

table=()
run_case() { # name count|big expected-count
    local name=$1 what=$2
    expect=$3
    rm -rf "$work/messages" && make_messages "$work/messages" "$what"
    local ratios=() th=() wh=() tt=() wt=() tm=() wm=() tag
    tag=$(printf '%s' "$name" | tr -c 'A-Za-z0-9' '_')
    for r in $(seq 1 "$rounds"); do
        fill "$work/messages" frank "$tag$r"
        fill "$work/messages" erin "$tag$r"
        sync
        if [ $((r % 2)) = 1 ]; then
            download thread frank; th+=("$hold"); tt+=("$ms"); tm+=("$kb"); sync
            download window erin; wh+=("$hold"); wt+=("$ms"); wm+=("$kb")
        else
            download window erin; wh+=("$hold"); wt+=("$ms"); wm+=("$kb"); sync
            download thread frank; th+=("$hold"); tt+=("$ms"); tm+=("$kb")
        fi
        # A hold under one timer tick counts as 1 ms, so that the ratio stays defined.
        ratios+=("$(awk -v a="${th[-1]}" -v b="${wh[-1]}" 'BEGIN { printf "%.4f", (a < 1 ? 1 : a) / (b < 1 ? 1 : b) }')")
        echo "  $name round $r: own thread held ${th[-1]} ms (run ${tt[-1]} ms, $((tm[-1] / 1024)) MiB)," \
            "window's thread held ${wh[-1]} ms (run ${wt[-1]} ms, $((wm[-1] / 1024)) MiB); the verb's call $verb ms" >&2
    done
    table+=("$(printf '| %-22s | %8s | %8s | %7s | %-15s | %7s | %7s | %5s | %5s |' "$name" \
        "$(median "${th[@]}")" "$(median "${wh[@]}")" "$(median "${ratios[@]}")" "$(spread "${ratios[@]}")" \
        "$(median "${tt[@]}")" "$(median "${wt[@]}")" \
        "$(($(median "${tm[@]}") / 1024))" "$(($(median "${wm[@]}") / 1024))")")
}

run_case "1,000 x 20 KB" 1000 1000
run_case "1 x 40 MB attachment" big 1

printf '\nlongest hold of the download window thread, %s rounds, order alternating, %s cores\n' "$rounds" "$(nproc)"
printf '| %-22s | %8s | %8s | %7s | %-15s | %7s | %7s | %5s | %5s |\n' work "own ms" "win ms" ratio spread \
    "own run" "win run" "own MiB" "win MiB"
printf '|%s|\n' "------------------------|----------|----------|---------|-----------------|---------|---------|-------|-------"
printf '%s\n' "${table[@]}"
echo "hold: longest lateness of a 10 ms timer on the window's thread; ratio: own thread / window's thread, per round; bar: own thread <= 100 ms"
