#!/usr/bin/env bash
# The mail component's download path against mpop, side by side in one run: the same messages
# (1,000 of about 20 KB by default) wait in two mailboxes of the loopback Dovecot (plain port with
# STLS, the test CA). The component fetches one over a single session into .eml files, syncs the
# folder once and deletes what it fetched; mpop delivers the other to a Maildir and deletes it.
# Several rounds; the medians are compared.
#
#   bench/mailcore/run.sh [BUILD_DIR] [ROUNDS] [MESSAGES]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(realpath -m "${1:-$top/build/release}")
rounds=${2:-3}
count=${3:-1000}
bench="$build/bench/mailcore/nuvro_mailcore_bench_fetch"
if [ ! -x "$bench" ]; then
    (cd "$top" && cmake --preset release -B "$build" >/dev/null &&
        cmake --build "$build" -j2 --target nuvro_mailcore_bench_fetch >/dev/null)
fi
command -v mpop >/dev/null || { echo "mpop is missing (apt-get install mpop)" >&2; exit 2; }

work=$(mktemp -d)
servers="$work/servers"
cleanup() { /usr/bin/python3 "$top/tools/mailservers/mailservers.py" stop "$servers" >/dev/null 2>&1 || true; rm -rf "$work"; }
trap cleanup EXIT
/usr/bin/python3 "$top/tools/mailservers/mailservers.py" start "$servers" --owner-pid $$ >/dev/null
# shellcheck disable=SC1091
set -a; . "$servers/servers.env"; set +a

/usr/bin/python3 - "$work/messages" "$count" <<'PY'
import base64, os, random, sys
out, n = sys.argv[1], int(sys.argv[2])
os.makedirs(out)
rnd = random.Random(11)
for i in range(n):
    subject = base64.b64encode(f"הודעה {i}".encode()).decode()
    body = "\n".join("".join(rnd.choices("abcdefghij klmnopqrstuvwxyz", k=76)) for _ in range(260))
    with open(os.path.join(out, f"{i:05d}.eml"), "w") as f:
        f.write(f"From: Sender {i} <s{i}@example.test>\nTo: office@example.test\n"
                f"Subject: =?utf-8?B?{subject}?=\nDate: Tue, 05 Mar 2024 09:{i // 60 % 60:02d}:{i % 60:02d} +0000\n"
                f"Message-ID: <{i}@bench.example.test>\nMIME-Version: 1.0\n"
                f"Content-Type: text/plain; charset=us-ascii\n\n{body}\n")
PY

owner=$(stat -c %u:%g "$MAIL_ROOT/dave/Maildir")
fill() { # user round
    # New names each round: Dovecot treats a file name it saw deleted as a message that came back.
    local md="$MAIL_ROOT/$1/Maildir"
    for f in "$work"/messages/*.eml; do cp "$f" "$md/new/$(basename "$f" .eml).r$2.bench"; done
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
user carol
password carol-secret
delivery maildir $work/mpop-maildir
uidls_file $work/mpop-uidls
EOF2
chmod 600 "$work/mpoprc"

now_ms() { date +%s%3N; }
ours=()
theirs=()
for r in $(seq 1 "$rounds"); do
    fill dave "$r"
    fill carol "$r"
    rm -rf "$work/eml" "$work/mpop-maildir" "$work/mpop-uidls"
    mkdir -p "$work/mpop-maildir"/{tmp,new,cur}
    sync

    start=$(now_ms)
    out=$("$bench" "$work/eml" "127.0.0.1:$POP3_PORT" dave dave-secret "$CA_FILE" || true)
    end=$(now_ms)
    [ "$out" = "messages=$count" ] || { echo "the component fetched: $out" >&2; tail -n 5 "$DOVECOT_LOG" >&2; exit 1; }
    ours+=($((end - start)))

    start=$(now_ms)
    mpop -q -C "$work/mpoprc" bench
    end=$(now_ms)
    got=$(find "$work/mpop-maildir/new" -type f | wc -l)
    [ "$got" = "$count" ] || { echo "mpop delivered $got of $count" >&2; exit 1; }
    theirs+=($((end - start)))
    left=$(find "$MAIL_ROOT/dave/Maildir/new" "$MAIL_ROOT/dave/Maildir/cur" -type f | wc -l)
    [ "$left" = 0 ] || { echo "the component left $left messages on the server" >&2; exit 1; }
    echo "round $r: component ${ours[-1]} ms, mpop ${theirs[-1]} ms"
done

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
m_ours=$(median "${ours[@]}")
m_theirs=$(median "${theirs[@]}")
printf '\n%-34s %10s\n' "$count messages, ~20 KB each" "median ms"
printf '%-34s %10s\n' "mail component (fetch, .eml, sync)" "$m_ours"
printf '%-34s %10s\n' "mpop (Maildir)" "$m_theirs"
awk -v a="$m_ours" -v b="$m_theirs" 'BEGIN { printf "ratio component / mpop: %.2fx\n", a / b }'
