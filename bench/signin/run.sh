#!/usr/bin/env bash
# The real `NuvroAlerts GetEmails` of 100 messages signing in with a stored OAuth 2.0 token, beside
# the same download signing in with a password, in one run: the loopback POP3 server takes both
# (Dovecot's oauth2 passdb asks the test authorization server about each token). A third run per
# round must refresh its token first (the stored access token is made to look ended), which costs
# one request to the token endpoint more. Each round runs the three in turning order and takes
# their peak memory; the token/password ratios and the refresh's extra milliseconds are paired per
# round, and their medians and spreads printed.
#
#   bench/signin/run.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(realpath -m "${1:-$top/build/release}")
rounds=${2:-7}
if [ "${NUVRO_BENCH_PREBUILT:-}" != 1 ]; then
    (cd "$top" && cmake --preset release -B "$build" >/dev/null &&
        cmake --build "$build" -j "${NUVRO_JOBS:-2}" --target NuvroAlerts nuvro_mailverbs >/dev/null)
fi
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (apt-get install time)" >&2; exit 2; }

# shellcheck source=../common/table.sh
. "$top/bench/common/table.sh"
# shellcheck source=../common/mailboxes.sh
. "$top/bench/common/mailboxes.sh"
start_mail_servers --oauth
export XDG_STATE_HOME="$work/state" QT_QPA_PLATFORM=offscreen

# Three office users: "password" reads frank's mailbox with his password (at localhost, which the
# settings do not name), "token" and "refresh" read erin's and dave's with their tokens.
mkdir -p "$work/template"
cat > "$work/template/OrvNuvroJumper.ini" <<INI
[Database]
Database=office.db
[Folders]
DirShared=shared/
[Mail]
CAFile=$CA_FILE
[OAuth2]
Hosts=127.0.0.1
ClientId=bench
Scope=mail offline_access
TokenUrl=$OAUTH_URL/token
DeviceAuthorizationUrl=$OAUTH_URL/devicecode
INI
export ORV_NUVRO_JUMPER_INI="$work/template/OrvNuvroJumper.ini"
"$build/bin/NuvroAlerts" "GetEmails;nobody;0"
/usr/bin/python3 - "$work/template/office.db" "$POP3_PORT" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
for oid, owner, host, login, password in ((1, "password", "localhost", "frank", "frank-secret"),
                                          (2, "token", "127.0.0.1", "erin", ""),
                                          (3, "refresh", "127.0.0.1", "dave", "")):
    db.execute("INSERT INTO tblBankOwner (Oid, OwenrName) VALUES (?, ?)", (oid, owner))
    db.execute("INSERT INTO tblBankOwnerEmail (Oid, EmailPOP3, EmailLogin, EmailPws) VALUES (?, ?, ?, ?)",
               (oid, f"{host}:{sys.argv[2]}", login, password))
db.commit()
PY

# Each token user signs in once, by device code, through the program itself; this side approves.
authorize() { # office-user login
    "$build/bin/NuvroAlerts" --authorize "$1" >/dev/null &
    local pid=$!
    /usr/bin/python3 - "$OAUTH_URL" "$2" <<'PY'
import json, sys, time, urllib.parse, urllib.request
url, user = sys.argv[1:3]
for _ in range(600):
    codes = json.load(urllib.request.urlopen(url + "/admin/state"))["pending_user_codes"]
    if codes:
        form = urllib.parse.urlencode({"user_code": codes[0], "user": user}).encode()
        urllib.request.urlopen(url + "/admin/approve", data=form).read()
        sys.exit(0)
    time.sleep(0.05)
sys.exit("no device code was asked for")
PY
    wait "$pid"
}
/usr/bin/python3 - "$OAUTH_URL" <<'PY'
import sys, urllib.parse, urllib.request
urllib.request.urlopen(sys.argv[1] + "/admin/config", data=urllib.parse.urlencode({"interval": "1"}).encode()).read()
PY
authorize token erin
authorize refresh dave

# Makes dave's stored access token look ended, so that the next run refreshes first.
expire() {
    /usr/bin/python3 - "$XDG_STATE_HOME/NuvroAlerts/oauth2" <<'PY'
import json, os, sys
folder = sys.argv[1]
for name in os.listdir(folder):
    path = os.path.join(folder, name)
    try:
        entry = json.load(open(path))
    except (ValueError, OSError):
        continue
    if isinstance(entry, dict) and entry.get("login") == "dave":
        entry["expires_at"] = 0
        json.dump(entry, open(path + ".new", "w"))
        os.chmod(path + ".new", 0o600)
        os.rename(path + ".new", path)
PY
}

make_messages "$work/messages" 100

now_ms() { date +%s%3N; }
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
spread() { printf '%s\n' "$@" | sort -g | awk 'NR==1 {lo=$1} {hi=$1} END {printf "%s-%s", lo, hi}'; }

download() { # office-user -> ms and kb in the variables named after it
    rm -rf "$work/office-$1" && cp -r "$work/template" "$work/office-$1"
    local start end stored
    start=$(now_ms)
    ORV_NUVRO_JUMPER_INI="$work/office-$1/OrvNuvroJumper.ini" \
        /usr/bin/time -f %M -o "$work/$1.kb" "$build/bin/NuvroAlerts" "GetEmails;$1;0"
    end=$(now_ms)
    printf -v "ms_$1" '%s' $((end - start))
    printf -v "kb_$1" '%s' "$(tail -1 "$work/$1.kb")"
    stored=$(/usr/bin/python3 -c 'import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute("SELECT COUNT(*) FROM tblCaseActEmails").fetchone()[0])' "$work/office-$1/office.db")
    [ "$stored" = 100 ] || { echo "GetEmails;$1 stored $stored of 100" >&2; exit 1; }
}

ratios=() extra=() t_pw=() t_tok=() t_ref=() m_pw=() m_tok=() m_ref=()
orders=("password token refresh" "token refresh password" "refresh password token")
for r in $(seq 1 "$rounds"); do
    fill "$work/messages" frank "pw$r"; fill "$work/messages" erin "tok$r"; fill "$work/messages" dave "ref$r"
    expire
    sync
    for who in ${orders[$(((r - 1) % 3))]}; do download "$who"; sync; done
    t_pw+=("$ms_password"); t_tok+=("$ms_token"); t_ref+=("$ms_refresh")
    m_pw+=("$kb_password"); m_tok+=("$kb_token"); m_ref+=("$kb_refresh")
    ratios+=("$(awk -v a="$ms_token" -v b="$ms_password" 'BEGIN { printf "%.3f", a / b }')")
    extra+=("$((ms_refresh - ms_token))")
    echo "  round $r: token $ms_token ms, password $ms_password ms, refresh first $ms_refresh ms" >&2
done

mib() { echo $(($(median "$@") / 1024)); }
printf '\nGetEmails of 100 messages, token against password, %s rounds, order turning, %s cores\n' "$rounds" "$(nproc)"
printf 'stored token: %s ms, password: %s ms, ratio %sx (%s), peak %s / %s MiB (bar: at most 1.05x)\n' \
    "$(median "${t_tok[@]}")" "$(median "${t_pw[@]}")" "$(median "${ratios[@]}")" "$(spread "${ratios[@]}")" \
    "$(mib "${m_tok[@]}")" "$(mib "${m_pw[@]}")"
printf 'refresh first: %s ms, %s ms more than the stored token (%s), peak %s MiB\n' \
    "$(median "${t_ref[@]}")" "$(median "${extra[@]}")" "$(spread "${extra[@]}")" "$(mib "${m_ref[@]}")"
bench_row "\`GetEmails\`, 100 messages, stored OAuth 2.0 token" "$(median "${t_tok[@]}") ms" \
    "password $(median "${t_pw[@]}") ms" "$(median "${ratios[@]}")x ($(spread "${ratios[@]}"))" \
    "$(mib "${m_tok[@]}") / $(mib "${m_pw[@]}") MiB" "<=1.05x"
bench_row "\`GetEmails\`, 100 messages, token refreshed first" "$(median "${t_ref[@]}") ms" \
    "stored token $(median "${t_tok[@]}") ms" "+$(median "${extra[@]}") ms ($(spread "${extra[@]}"))" \
    "$(mib "${m_ref[@]}") MiB" "one round trip"
