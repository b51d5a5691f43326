#!/usr/bin/env bash
# The real `NuvroAlerts GetEmails` of two builds side by side in one run: BEFORE and AFTER are
# build folders of the same preset from two commits (each with bin/NuvroAlerts and its mail
# module). The same 1,000 messages of about 20 KB wait in two mailboxes of the loopback POP3 server;
# each build downloads one into a fresh embedded office database and .eml files. Each round times
# both (the order alternates) and takes their peak memory (max RSS); a round's two times make one
# ratio (AFTER / BEFORE), and the median and spread of those ratios are printed. The longest time
# the download window's thread was held is not seen from outside: window-hold.sh measures it.
#
#   bench/mail/before-after.sh BEFORE_BUILD AFTER_BUILD [ROUNDS] [MESSAGES]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
before=$(realpath "$1")
after=$(realpath "$2")
rounds=${3:-5}
count=${4:-1000}
for build in "$before" "$after"; do
    [ -x "$build/bin/NuvroAlerts" ] || { echo "no bin/NuvroAlerts in $build" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (apt-get install time)" >&2; exit 2; }

# shellcheck source=../common/mailboxes.sh
. "$top/bench/common/mailboxes.sh"
start_mail_servers

# The office: an embedded database made by the program itself, with one user whose account is the
# mailbox of the build that runs; every round starts from a copy of it.
make_office() { # folder login
    mkdir -p "$1"
    printf '[Database]\nDatabase=office.db\n[Folders]\nDirShared=shared/\n[Mail]\nCAFile=%s\n' "$CA_FILE" \
        >"$1/OrvNuvroJumper.ini"
    ORV_NUVRO_JUMPER_INI="$1/OrvNuvroJumper.ini" QT_QPA_PLATFORM=offscreen \
        "$after/bin/NuvroAlerts" "GetEmails;nobody;0"
    /usr/bin/python3 - "$1/office.db" "127.0.0.1:$POP3_PORT" "$2" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("INSERT INTO tblBankOwner (Oid, OwenrName) VALUES (1, 'bench')")
db.execute("INSERT INTO tblBankOwnerEmail (Oid, EmailPOP3, EmailLogin, EmailPws) VALUES (1, ?, ?, ?)",
           (sys.argv[2], sys.argv[3], sys.argv[3] + "-secret"))
db.commit()
PY
}
make_office "$work/template-before" frank
make_office "$work/template-after" erin

now_ms() { date +%s%3N; }
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
spread() { printf '%s\n' "$@" | sort -g | awk 'NR==1 {lo=$1} {hi=$1} END {printf "%s-%s", lo, hi}'; }

download() { # which build -> ms kb
    local office="$work/office-$1" start end
    rm -rf "$office" && cp -r "$work/template-$1" "$office"
    start=$(now_ms)
    ORV_NUVRO_JUMPER_INI="$office/OrvNuvroJumper.ini" QT_QPA_PLATFORM=offscreen \
        /usr/bin/time -f %M -o "$work/$1.kb" "$2/bin/NuvroAlerts" "GetEmails;bench;0"
    end=$(now_ms)
    ms=$((end - start))
    kb=$(tail -1 "$work/$1.kb")
    local stored
    stored=$(/usr/bin/python3 -c 'import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute("SELECT COUNT(*) FROM tblCaseActEmails WHERE msgDocPath IS NOT NULL").fetchone()[0])' "$office/office.db")
    [ "$stored" = "$count" ] || { echo "$1 stored $stored of $count" >&2; exit 1; }
}

make_messages "$work/messages" "$count"
ratios=() before_t=() after_t=() before_m=() after_m=()
for r in $(seq 1 "$rounds"); do
    fill "$work/messages" frank "r$r"
    fill "$work/messages" erin "r$r"
    sync
    if [ $((r % 2)) = 1 ]; then
        download before "$before"; bms=$ms bkb=$kb; sync
        download after "$after"; ams=$ms akb=$kb
    else
        download after "$after"; ams=$ms akb=$kb; sync
        download before "$before"; bms=$ms bkb=$kb
    fi
    before_t+=("$bms"); after_t+=("$ams"); before_m+=("$bkb"); after_m+=("$akb")
    ratios+=("$(awk -v a="$ams" -v b="$bms" 'BEGIN { printf "%.2f", a / b }')")
    echo "  round $r: before $bms ms $((bkb / 1024)) MiB, after $ams ms $((akb / 1024)) MiB" >&2
done

printf '\nGetEmails, %s messages, %s rounds, order alternating, %s cores\n' "$count" "$rounds" "$(nproc)"
printf '| %-8s | %8s | %8s |\n' build "ms" "MiB"
printf '|----------|----------|----------|\n'
printf '| %-8s | %8s | %8s |\n' before "$(median "${before_t[@]}")" "$(($(median "${before_m[@]}") / 1024))"
printf '| %-8s | %8s | %8s |\n' after "$(median "${after_t[@]}")" "$(($(median "${after_m[@]}") / 1024))"
printf 'after / before: median %sx, spread %s\n' "$(median "${ratios[@]}")" "$(spread "${ratios[@]}")"
