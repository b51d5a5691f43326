#!/usr/bin/env bash
# The real `NuvroAlerts GetEmails` (offscreen, module load, window slide and all) against mpop,
# side by side in one run: the same messages wait in two mailboxes of the loopback POP3 server
# (STLS, the test CA); GetEmails downloads one into a fresh embedded office database and .eml
# files, mpop delivers the other to a Maildir. Both delete what they fetched. Each round times
# both (the order alternates) and takes their peak memory (max RSS); a round's two times make one
# ratio, and the median and spread of those ratios are printed.
#
#   bench/mail/run.sh [BUILD_DIR] [ROUNDS]
#
# Cases: 100 and 1,000 messages of about 20 KB, one message with a 40 MB attachment, and (with
# NUVRO_MAIL_BENCH_5000=1) 5,000 messages. NUVRO_MAIL_BENCH=standin adds the routine alone, called
# with a headless window (no start-up, no module load, no slide), as a second line.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(realpath -m "${1:-$top/build/release}")
rounds=${2:-5}
targets="NuvroAlerts nuvro_mailverbs"
[ "${NUVRO_MAIL_BENCH:-}" = standin ] && targets="$targets nuvro_mail_bench_getemails"
# NUVRO_BENCH_PREBUILT=1: BUILD_DIR is used as it is (no configure, no build).
if [ "${NUVRO_BENCH_PREBUILT:-}" != 1 ]; then
    (cd "$top" && cmake --preset release -B "$build" >/dev/null &&
        cmake --build "$build" -j "${NUVRO_JOBS:-2}" --target $targets >/dev/null)
fi
command -v mpop >/dev/null || { echo "mpop is missing (apt-get install mpop)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (apt-get install time)" >&2; exit 2; }

# shellcheck source=../common/table.sh
. "$top/bench/common/table.sh"
# shellcheck source=../common/mailboxes.sh
. "$top/bench/common/mailboxes.sh"
start_mail_servers


cat > "$work/mpoprc" <<EOF2
defaults
tls on
tls_starttls on
tls_trust_file $CA_FILE
auth user
keep off
received_header off
account bench
host 127.0.0.1
port $POP3_PORT
user erin
password erin-secret
delivery maildir $work/mpop-maildir
uidls_file $work/mpop-uidls
EOF2
chmod 600 "$work/mpoprc"

# The office: an embedded database made by the program itself, with one user whose account is
# frank's mailbox; every round starts from a copy of it.
mkdir -p "$work/template"
printf '[Database]\nDatabase=office.db\n[Folders]\nDirShared=shared/\n[Mail]\nCAFile=%s\n' "$CA_FILE" \
    > "$work/template/OrvNuvroJumper.ini"
ORV_NUVRO_JUMPER_INI="$work/template/OrvNuvroJumper.ini" QT_QPA_PLATFORM=offscreen \
    "$build/bin/NuvroAlerts" "GetEmails;nobody;0"
/usr/bin/python3 - "$work/template/office.db" "127.0.0.1:$POP3_PORT" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("INSERT INTO tblBankOwner (Oid, OwenrName) VALUES (1, 'bench')")
db.execute("INSERT INTO tblBankOwnerEmail (Oid, EmailPOP3, EmailLogin, EmailPws) VALUES (1, ?, 'frank', 'frank-secret')",
           (sys.argv[2],))
db.commit()
PY

now_ms() { date +%s%3N; }
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
spread() { printf '%s\n' "$@" | sort -g | awk 'NR==1 {lo=$1} {hi=$1} END {printf "%s-%s", lo, hi}'; }

ours_run() { # -> ours_ms ours_kb
    rm -rf "$work/office" && cp -r "$work/template" "$work/office"
    local start end
    start=$(now_ms)
    ORV_NUVRO_JUMPER_INI="$work/office/OrvNuvroJumper.ini" QT_QPA_PLATFORM=offscreen \
        /usr/bin/time -f %M -o "$work/ours.kb" "$build/bin/NuvroAlerts" "GetEmails;bench;0"
    end=$(now_ms)
    ours_ms=$((end - start))
    ours_kb=$(tail -1 "$work/ours.kb")
    local stored
    stored=$(/usr/bin/python3 -c 'import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute("SELECT COUNT(*) FROM tblCaseActEmails WHERE msgDocPath IS NOT NULL").fetchone()[0])' "$work/office/office.db")
    [ "$stored" = "$expect" ] || { echo "GetEmails stored $stored of $expect" >&2; exit 1; }
}

mpop_run() { # -> mpop_ms mpop_kb
    rm -rf "$work/mpop-maildir" "$work/mpop-uidls"
    mkdir -p "$work/mpop-maildir"/{tmp,new,cur}
    local start end
    start=$(now_ms)
    /usr/bin/time -f %M -o "$work/mpop.kb" mpop -q -C "$work/mpoprc" bench
    end=$(now_ms)
    mpop_ms=$((end - start))
    mpop_kb=$(tail -1 "$work/mpop.kb")
    local got
    got=$(find "$work/mpop-maildir/new" -type f | wc -l)
    [ "$got" = "$expect" ] || { echo "mpop delivered $got of $expect" >&2; exit 1; }
}

standin_line=""
table=()
declare -A peak_mib
run_case() { # name messages-spec expected-count bar
    local name=$1 spec=$2 bar=$4
    expect=$3
    rm -rf "$work/messages" && make_messages "$work/messages" "$spec"
    local ratios=() ours_t=() mpop_t=() ours_m=() mpop_m=()
    local tag
    tag=$(printf '%s' "$name" | tr -c 'A-Za-z0-9' '_')
    for r in $(seq 1 "$rounds"); do
        fill "$work/messages" frank "$tag$r"
        fill "$work/messages" erin "$tag$r"
        sync
        # Each run starts with nothing of the other's left to write back to the disk.
        if [ $((r % 2)) = 1 ]; then ours_run; sync; mpop_run; else mpop_run; sync; ours_run; fi
        ours_t+=("$ours_ms"); mpop_t+=("$mpop_ms"); ours_m+=("$ours_kb"); mpop_m+=("$mpop_kb")
        ratios+=("$(awk -v a="$ours_ms" -v b="$mpop_ms" 'BEGIN { printf "%.2f", a / b }')")
        echo "  $name round $r: GetEmails $ours_ms ms $((ours_kb / 1024)) MiB, mpop $mpop_ms ms $((mpop_kb / 1024)) MiB" >&2
    done
    local om mm
    om=$(( $(median "${ours_m[@]}") / 1024 ))
    mm=$(( $(median "${mpop_m[@]}") / 1024 ))
    peak_mib[$name]=$om
    bench_row "\`GetEmails\`, $name" "$(median "${ours_t[@]}") ms" "mpop $(median "${mpop_t[@]}") ms" \
        "$(median "${ratios[@]}")x ($(spread "${ratios[@]}"))" "$om / $mm MiB" "$bar"
    table+=("$(printf '| %-34s | %8s | %8s | %5sx | %-9s | %6s | %6s | %-8s |' \
        "GetEmails vs mpop, $name" "$(median "${ours_t[@]}")" "$(median "${mpop_t[@]}")" \
        "$(median "${ratios[@]}")" "$(spread "${ratios[@]}")" "$om" "$mm" "$bar")")
    if [ "${NUVRO_MAIL_BENCH:-}" = standin ]; then
        fill "$work/messages" frank "${tag}s"
        rm -rf "$work/standin"
        standin_line+="stand-in (routine, headless window), $name: $(QT_QPA_PLATFORM=offscreen \
            "$build/bin/nuvro_mail_bench_getemails" "$work/standin" "127.0.0.1:$POP3_PORT" frank frank-secret "$CA_FILE")"$'\n'
    fi
}

run_case "100 x 20 KB" 100 100 "<=1.0x"
run_case "1,000 x 20 KB" 1000 1000 "<=0.7x"
run_case "1 x 40 MB attachment" big 1 "<=1.0x, <=100 MiB"
[ "${NUVRO_MAIL_BENCH_5000:-}" = 1 ] && run_case "5,000 x 20 KB" 5000 5000 ""

printf '\nmail download, %s rounds, order alternating, %s cores\n' "$rounds" "$(nproc)"
printf '| %-34s | %8s | %8s | %6s | %-9s | %6s | %6s | %-8s |\n' work "ours ms" "mpop ms" ratio spread "MiB" "mpop MiB" bar
printf '|%s|\n' "------------------------------------|----------|----------|--------|-----------|--------|--------|----------"
printf '%s\n' "${table[@]}"
awk -v a="${peak_mib[1,000 x 20 KB]}" -v b="${peak_mib[100 x 20 KB]}" \
    'BEGIN { printf "peak memory, 1,000 vs 100 messages: %d vs %d MiB, %.2fx (bar: at most 1.3x)\n", a, b, a / b }'
bench_row "\`GetEmails\`, peak memory, 1,000 vs 100 messages" "${peak_mib[1,000 x 20 KB]} vs ${peak_mib[100 x 20 KB]} MiB" "" \
    "$(awk -v a="${peak_mib[1,000 x 20 KB]}" -v b="${peak_mib[100 x 20 KB]}" 'BEGIN { printf "%.2fx", a / b }')" "" "<=1.3x"
[ -n "$standin_line" ] && printf '%s' "$standin_line"
exit 0
