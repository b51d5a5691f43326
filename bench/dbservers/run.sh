#!/usr/bin/env bash
# The office on a database server, side by side with the embedded database in one run:
#   - the due-alarm query on offices of 1,000,000 and 5,000,000 case actions (the alarms
#     benchmark's offices, copied row for row) on PostgreSQL and on MariaDB, in the servers' own
#     types with the office's own indexes, beside the same office embedded; target: at most 5 ms
#     median a call;
#   - 50 `ShowAlarm` runs at once against PostgreSQL, beside 50 at once against the embedded
#     database: every run ends with status 0; median and longest time from the common start to a
#     run's end (for a user with no action at all, so that each run ends by itself, having
#     searched the office as for anyone);
#   - `GetEmails` of 1,000 messages into PostgreSQL beside the same into the embedded database;
#     target: ratio at most 1.3.
# Each round times both sides, the order alternating; a round's two figures make one ratio.
# The servers run with every commit on disk (--durable), as the embedded database does.
#
#   bench/dbservers/run.sh [BUILD_DIR] [ROUNDS] [ACTS...]   default: build/release, 5 rounds, 1000000 5000000
# NUVRO_DB_BENCH_PARTS picks parts: any of "query together mail" (default all three); the
# offices are copied for "query" and "together".
# The embedded offices are kept in BUILD_DIR/bench-data/alarms (shared with the alarms benchmark);
# the servers and their copies live in a temporary folder and go with it.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(realpath -m "${1:-$top/build/release}")
rounds=${2:-5}
shift $(($# < 2 ? $# : 2))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000000 5000000)
if [ "${NUVRO_BENCH_PREBUILT:-}" != 1 ]; then
    (cd "$top" && cmake --preset release -B "$build" >/dev/null &&
        cmake --build "$build" -j "${NUVRO_JOBS:-2}" \
            --target NuvroAlerts nuvro_mailverbs due-alarm-query-bench server-due-alarm-bench >/dev/null)
fi
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (apt-get install time)" >&2; exit 2; }
data="$build/bench-data/alarms"
mkdir -p "$data"
dbservers=(/usr/bin/python3 "$top/tools/dbservers/dbservers.py")

# shellcheck source=../common/table.sh
. "$top/bench/common/table.sh"
# shellcheck source=../common/mailboxes.sh
. "$top/bench/common/mailboxes.sh"
start_mail_servers
trap '"${dbservers[@]}" stop "$work/pg" >/dev/null 2>&1 || true; "${dbservers[@]}" stop "$work/mariadb" >/dev/null 2>&1 || true
      /usr/bin/python3 "$top/tools/mailservers/mailservers.py" stop "$servers" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
"${dbservers[@]}" start "$work/pg" postgresql --owner-pid $$ --durable
"${dbservers[@]}" start "$work/mariadb" mariadb --owner-pid $$ --durable

env_of() { # server-folder key
    sed -n "s/^$2=//p" "$1/server.env"
}
server_ini() { # server-folder database [extra lines]
    local dir=$1 driver options
    driver=$(env_of "$dir" KIND)
    if [ "$driver" = postgresql ]; then
        options="sslmode=verify-full;sslrootcert=$(env_of "$dir" CA_FILE)"
    else
        options="SSL_CA=$(env_of "$dir" CA_FILE)"
    fi
    printf '[Database]\nDriver=%s\nHost=%s\nPort=%s\nDatabase=%s\nUser=%s\nPasswordFile=%s\nOptions=%s\n%s' \
        "$driver" "$(env_of "$dir" HOST)" "$(env_of "$dir" PORT)" "$2" "$(env_of "$dir" APP_USER)" \
        "$(env_of "$dir" APP_PASSWORD_FILE)" "$options" "${3:-}"
}
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
spread() { printf '%s\n' "$@" | sort -g | awk 'NR==1 {lo=$1} {hi=$1} END {printf "%s-%s", lo, hi}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
now_ms() { date +%s%3N; }

# The optional indexes that docs/sql/postgresql.sql gives in its comments, for boolean truth columns.
open_alarm_indexes() {
    sed -n 's/^-- \(CREATE INDEX .*\)/\1/p; s/^--     \(WHERE ActAlarm IS TRUE.*\)/\1/p' "$top/docs/sql/postgresql.sql"
}

parts=" ${NUVRO_DB_BENCH_PARTS:-query together mail} "
part() { [[ $parts == *" $1 "* ]]; }

# --- The due-alarm query on large offices --------------------------------------------------------
part query || part together || sizes=()
part query || sizes=("${sizes[@]:0:1}")
for n in "${sizes[@]}"; do
    [ -f "$data/office-$n.db" ] || "$build/bin/due-alarm-query-bench" "$data" "$n" 1 >/dev/null
    printf '[Database]\nDriver=sqlite\nDatabase=%s\n' "$data/office-$n.db" >"$work/embedded-$n.ini"
    for server in pg mariadb; do
        echo "copying the office of $n case actions into $server..." >&2
        start=$(now_ms)
        "${dbservers[@]}" createdb "$work/$server" "office$n"
        /usr/bin/python3 "$top/bench/dbservers/load_office.py" "$work/$server" "$data/office-$n.db" "office$n"
        echo "  $(( ($(now_ms) - start) / 1000 )) s" >&2
        server_ini "$work/$server" "office$n" >"$work/$server-$n.ini"
        label=$([ "$server" = pg ] && echo PostgreSQL || echo MariaDB)
        ! part query ||
        "$build/bin/server-due-alarm-bench" "$work/embedded-$n.ini" "$work/$server-$n.ini" "$label" "$n" 200 10 |
            bench_rows_from_output
        echo
        # A second line: the same with the optional open-alarm indexes of docs/sql/postgresql.sql,
        # which go again before anything else is timed on this office.
        if part query && [ "$server" = pg ]; then
            { open_alarm_indexes; echo "ANALYZE tblCaseAct;"; } | "${dbservers[@]}" sql "$work/pg" "office$n" >/dev/null
            "$build/bin/server-due-alarm-bench" "$work/embedded-$n.ini" "$work/pg-$n.ini" \
                "PostgreSQL, open-alarm indexes" "$n" 200 10 | bench_rows_from_output
            open_alarm_indexes | sed -n 's/^CREATE INDEX IF NOT EXISTS \([A-Za-z]*\) .*/DROP INDEX \1;/p' |
                "${dbservers[@]}" sql "$work/pg" "office$n" >/dev/null
            echo
        fi
    done
done

# --- 50 ShowAlarm runs at once ------------------------------------------------------------------
if part together; then
acts=${sizes[0]}
runs=50
mkdir -p "$work/prog"
cp "$build/bin/NuvroAlerts" "$work/prog/"
{ server_ini "$work/pg" "office$acts"; printf '[Folders]\nDirAppPath=%s\n' "$work/prog"; } >"$work/prog/pg.ini"
{ cat "$work/embedded-$acts.ini"; printf '[Folders]\nDirAppPath=%s\n' "$work/prog"; } >"$work/prog/embedded.ini"
together() { # ini -> ok median_ms max_ms max_kb median_kb
    ORV_NUVRO_JUMPER_INI=$1 QT_QPA_PLATFORM=offscreen \
        /usr/bin/python3 "$top/bench/dbservers/concurrent_runs.py" "$runs" -- \
        "$work/prog/NuvroAlerts" "ShowAlarm;bench.nobody" ||
        { echo "not every ShowAlarm run ended with status 0 ($1)" >&2; exit 1; }
}
together "$work/prog/pg.ini" >/dev/null
together "$work/prog/embedded.ini" >/dev/null
pg_med=() pg_max=() em_med=() em_max=() q=() pg_kb=0 em_kb=0
for r in $(seq 1 "$rounds"); do
    if [ $((r % 2)) = 1 ]; then
        read -r _ a amax akb _ <<<"$(together "$work/prog/pg.ini")"
        read -r _ b bmax bkb _ <<<"$(together "$work/prog/embedded.ini")"
    else
        read -r _ b bmax bkb _ <<<"$(together "$work/prog/embedded.ini")"
        read -r _ a amax akb _ <<<"$(together "$work/prog/pg.ini")"
    fi
    pg_med+=("$a") pg_max+=("$amax") em_med+=("$b") em_max+=("$bmax") q+=("$(ratio "$a" "$b")")
    ((akb > pg_kb)) && pg_kb=$akb
    ((bkb > em_kb)) && em_kb=$bkb
    echo "  round $r: $runs at once, PostgreSQL median $a ms (longest $amax), embedded median $b ms (longest $bmax)" >&2
done
longest_pg=$(printf '%s\n' "${pg_max[@]}" | sort -g | tail -1)
longest_em=$(printf '%s\n' "${em_max[@]}" | sort -g | tail -1)
printf '\n%d ShowAlarm runs at once (a user without actions, each ends by itself), office of %d actions, %d rounds\n' \
    "$runs" "$acts" "$rounds"
printf '  %-12s median %6s ms  longest %6s ms  peak %5.1f MiB a run\n' PostgreSQL "$(median "${pg_med[@]}")" \
    "$longest_pg" "$(awk -v k="$pg_kb" 'BEGIN { print k / 1024 }')"
printf '  %-12s median %6s ms  longest %6s ms  peak %5.1f MiB a run\n' embedded "$(median "${em_med[@]}")" \
    "$longest_em" "$(awk -v k="$em_kb" 'BEGIN { print k / 1024 }')"
printf '  ratio of the medians %sx (%s); every run status 0\n' "$(median "${q[@]}")" "$(spread "${q[@]}")"
bench_row "$runs \`ShowAlarm\` at once on PostgreSQL, median (longest)" \
    "$(median "${pg_med[@]}") ms ($longest_pg)" "embedded $(median "${em_med[@]}") ms ($longest_em)" \
    "$(median "${q[@]}")x ($(spread "${q[@]}"))" \
    "$(awk -v a="$pg_kb" -v b="$em_kb" 'BEGIN { printf "%.1f / %.1f MiB", a / 1024, b / 1024 }')" "every status 0"

fi

# --- GetEmails of 1,000 messages ----------------------------------------------------------------
part mail || exit 0
expect=1000
"${dbservers[@]}" createdb "$work/pg" mail --own-table
"${dbservers[@]}" sql "$work/pg" mail >/dev/null <<EOF
INSERT INTO tblBankOwner (OwenrName) VALUES ('bench');
INSERT INTO tblBankOwnerEmail (Oid, EmailPOP3, EmailLogin, EmailPws)
    SELECT Oid, '127.0.0.1:$POP3_PORT', 'erin', 'erin-secret' FROM tblBankOwner;
EOF
mkdir -p "$work/pgmail/shared"
{ server_ini "$work/pg" mail; printf '[Folders]\nDirShared=shared/\n[Mail]\nCAFile=%s\n' "$CA_FILE"; } \
    >"$work/pgmail/OrvNuvroJumper.ini"
# The embedded office: made by the program itself, one user whose account is frank's mailbox.
mkdir -p "$work/template"
printf '[Database]\nDatabase=office.db\n[Folders]\nDirShared=shared/\n[Mail]\nCAFile=%s\n' "$CA_FILE" \
    >"$work/template/OrvNuvroJumper.ini"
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

getemails() { # ini -> ms kb
    local start end
    start=$(now_ms)
    # A failed run shows its error in a message box that no one closes offscreen.
    ORV_NUVRO_JUMPER_INI=$1 QT_QPA_PLATFORM=offscreen timeout 600 \
        /usr/bin/time -f %M -o "$work/getemails.kb" "$build/bin/NuvroAlerts" "GetEmails;bench;0" ||
        { echo "GetEmails did not end by itself ($1)" >&2; exit 1; }
    end=$(now_ms)
    echo "$((end - start)) $(tail -1 "$work/getemails.kb")"
}
pg_run() {
    "${dbservers[@]}" sql "$work/pg" mail >/dev/null <<<"TRUNCATE tblCaseActEmails, tblNuvroStoredMail;"
    rm -rf "$work/pgmail/shared" && mkdir -p "$work/pgmail/shared"
    read -r pg_ms pg_kb <<<"$(getemails "$work/pgmail/OrvNuvroJumper.ini")"
    local stored
    stored=$("${dbservers[@]}" sql "$work/pg" mail <<<"SELECT COUNT(*) FROM tblCaseActEmails WHERE msgDocPath IS NOT NULL;")
    [ "$stored" = "$expect" ] || { echo "GetEmails stored $stored of $expect on PostgreSQL" >&2; exit 1; }
}
embedded_run() {
    rm -rf "$work/office" && cp -r "$work/template" "$work/office"
    read -r em_ms em_kb <<<"$(getemails "$work/office/OrvNuvroJumper.ini")"
    local stored
    stored=$(/usr/bin/python3 -c 'import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute("SELECT COUNT(*) FROM tblCaseActEmails WHERE msgDocPath IS NOT NULL").fetchone()[0])' "$work/office/office.db")
    [ "$stored" = "$expect" ] || { echo "GetEmails stored $stored of $expect embedded" >&2; exit 1; }
}
rm -rf "$work/messages" && make_messages "$work/messages" "$expect"
pg_t=() em_t=() pg_m=() em_m=() q=()
for r in $(seq 1 "$rounds"); do
    fill "$work/messages" erin "pg$r"
    fill "$work/messages" frank "em$r"
    sync
    if [ $((r % 2)) = 1 ]; then pg_run; sync; embedded_run; else embedded_run; sync; pg_run; fi
    pg_t+=("$pg_ms") em_t+=("$em_ms") pg_m+=("$pg_kb") em_m+=("$em_kb") q+=("$(ratio "$pg_ms" "$em_ms")")
    echo "  round $r: GetEmails into PostgreSQL $pg_ms ms $((pg_kb / 1024)) MiB, embedded $em_ms ms $((em_kb / 1024)) MiB" >&2
done
pm=$(($(printf '%s\n' "${pg_m[@]}" | sort -g | tail -1) / 1024))
em=$(($(printf '%s\n' "${em_m[@]}" | sort -g | tail -1) / 1024))
printf '\nGetEmails of %d messages of about 20 KB, %d rounds, order alternating\n' "$expect" "$rounds"
printf '  PostgreSQL %s ms, embedded %s ms, ratio %sx (%s) (target <= 1.30); peak %s / %s MiB\n' \
    "$(median "${pg_t[@]}")" "$(median "${em_t[@]}")" "$(median "${q[@]}")" "$(spread "${q[@]}")" "$pm" "$em"
bench_row "\`GetEmails\`, 1,000 x 20 KB into PostgreSQL" "$(median "${pg_t[@]}") ms" \
    "embedded $(median "${em_t[@]}") ms" "$(median "${q[@]}")x ($(spread "${q[@]}"))" "$pm / $em MiB" "<=1.3x"
