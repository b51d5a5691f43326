#!/usr/bin/env bash
# GetEmails against mpop, side by side in one run: the same 1,000 messages of about 20 KB each
# wait in two mailboxes of the loopback POP3 server (STLS, the test CA); GetEmails downloads one
# into a fresh embedded office database and .eml files, mpop delivers the other to a Maildir.
# Both delete what they fetched. Several rounds; the medians are compared.
# With NUVRO_MAIL_BENCH=component the mail component alone is timed instead of GetEmails: it
# fetches over one session into .eml files, syncs the folder once and deletes what it fetched.
#
#   bench/mail/run.sh [BUILD_DIR] [ROUNDS] [MESSAGES]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(realpath -m "${1:-$top/build/release}")
rounds=${2:-3}
count=${3:-1000}
if [ "${NUVRO_MAIL_BENCH:-}" = component ]; then
    target=nuvro_mailcore_bench_fetch bench="$build/bench/mailcore/$target" label="mail component (.eml, sync)"
else
    target=nuvro_mail_bench_getemails bench="$build/bin/$target" label="GetEmails (db + .eml)"
fi
(cd "$top" && cmake --preset release -B "$build" >/dev/null &&
    cmake --build "$build" -j "${NUVRO_JOBS:-2}" --target "$target" >/dev/null)
command -v mpop >/dev/null || { echo "mpop is missing (apt-get install mpop)" >&2; exit 2; }

work=$(mktemp -d)
servers="$work/servers"
cleanup() { /usr/bin/python3 "$top/tools/mailservers/mailservers.py" stop "$servers" >/dev/null 2>&1 || true; rm -rf "$work"; }
trap cleanup EXIT
/usr/bin/python3 "$top/tools/mailservers/mailservers.py" start "$servers" --owner-pid $$ >/dev/null
# shellcheck disable=SC1091
set -a; . "$servers/servers.env"; set +a

# The mailbox: $count messages of about 20 KB, with Hebrew encoded-word subjects and dates in order.
/usr/bin/python3 - "$work/messages" "$count" <<'PY'
import os, sys, random, base64
out, n = sys.argv[1], int(sys.argv[2])
os.makedirs(out)
rnd = random.Random(7)
for i in range(n):
    subj = base64.b64encode(f"הודעה מספר {i}".encode()).decode()
    body = "\n".join("".join(rnd.choice("abcdefghij klmnopqrstuvwxyz") for _ in range(76)) for _ in range(260))
    msg = (f"From: Sender {i} <s{i}@example.test>\nTo: bench@example.test\n"
           f"Subject: =?utf-8?B?{subj}?=\nDate: Tue, 05 Mar 2024 {i // 3600 % 24:02d}:{i // 60 % 60:02d}:{i % 60:02d} +0000\n"
           f"Message-ID: <{i}@bench.example.test>\nMIME-Version: 1.0\n"
           f"Content-Type: text/plain; charset=us-ascii\n\n{body}\n")
    with open(os.path.join(out, f"{i:05d}.eml"), "w") as f:
        f.write(msg)
PY

owner=$(stat -c %u:%g "$MAIL_ROOT/frank/Maildir")
fill() { # user round: file names never repeat, as Maildir requires
    local md="$MAIL_ROOT/$1/Maildir"
    for f in "$work"/messages/*.eml; do
        cp "$f" "$md/new/$(basename "$f" .eml).r$2.bench.$1"
    done
    chown -R "$owner" "$md"
}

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

now_ms() { date +%s%3N; }
ours=()
theirs=()
for r in $(seq 1 "$rounds"); do
    fill frank "$r"
    fill erin "$r"
    rm -rf "$work/office" "$work/mpop-maildir" "$work/mpop-uidls"
    mkdir -p "$work/mpop-maildir"/{tmp,new,cur}
    sync

    start=$(now_ms)
    out=$(QT_QPA_PLATFORM=offscreen "$bench" "$work/office" "127.0.0.1:$POP3_PORT" frank frank-secret "$CA_FILE")
    end=$(now_ms)
    stored=${out#messages=}; stored=${stored%% *}
    [ "$stored" = "$count" ] || { echo "stored $stored of $count: $out" >&2; exit 1; }
    ours+=($((end - start)))

    start=$(now_ms)
    mpop -q -C "$work/mpoprc" bench
    end=$(now_ms)
    got=$(find "$work/mpop-maildir/new" -type f | wc -l)
    [ "$got" = "$count" ] || { echo "mpop delivered $got of $count" >&2; exit 1; }
    theirs+=($((end - start)))
    echo "round $r: ${label%% (*} ${ours[-1]} ms, mpop ${theirs[-1]} ms"
done

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
m_ours=$(median "${ours[@]}")
m_theirs=$(median "${theirs[@]}")
printf '\n%-28s %10s\n' "$count messages, ~20 KB each" "median ms"
printf '%-28s %10s\n' "$label" "$m_ours"
printf '%-28s %10s\n' "mpop (Maildir)" "$m_theirs"
awk -v a="$m_ours" -v b="$m_theirs" 'BEGIN { printf "ratio to mpop: %.2fx (target for GetEmails: at most 1.00x)\n", a / b }'
