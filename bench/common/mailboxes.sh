# Sourced by the mail benchmarks (after $top is set): the loopback mail servers in a work folder of
# their own, stopped and removed on exit, and the mailboxes they serve.

# Makes $work, starts the servers in $work/servers (any arguments go to mailservers.py start, such
# as --oauth) and exports their settings (servers.env: POP3_PORT, CA_FILE, MAIL_ROOT, ...).
start_mail_servers() {
    work=$(mktemp -d)
    servers="$work/servers"
    trap '/usr/bin/python3 "$top/tools/mailservers/mailservers.py" stop "$servers" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
    /usr/bin/python3 "$top/tools/mailservers/mailservers.py" start "$servers" --owner-pid $$ "$@" >/dev/null
    # shellcheck disable=SC1091
    set -a; . "$servers/servers.env"; set +a
}

# The mailboxes: N messages of about 20 KB (Hebrew encoded-word subjects, dates in order), or one
# message with a 40 MB attachment.
make_messages() { # folder count|big
    /usr/bin/python3 - "$1" "$2" <<'PY'
import base64, os, random, sys
out, what = sys.argv[1], sys.argv[2]
os.makedirs(out)
rnd = random.Random(7)
if what == "big":
    data = base64.encodebytes(rnd.randbytes(40 * 1024 * 1024)).decode()
    msg = ("From: Big <big@example.test>\nTo: bench@example.test\nSubject: big\n"
           "Date: Tue, 05 Mar 2024 09:00:00 +0000\nMIME-Version: 1.0\n"
           "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nsee attached\n"
           "--b\nContent-Type: application/octet-stream\nContent-Disposition: attachment; filename=big.bin\n"
           f"Content-Transfer-Encoding: base64\n\n{data}--b--\n")
    open(os.path.join(out, "00000.eml"), "w").write(msg)
    sys.exit(0)
for i in range(int(what)):
    subj = base64.b64encode(f"הודעה מספר {i}".encode()).decode()
    body = "\n".join("".join(rnd.choice("abcdefghij klmnopqrstuvwxyz") for _ in range(76)) for _ in range(260))
    msg = (f"From: Sender {i} <s{i}@example.test>\nTo: bench@example.test\n"
           f"Subject: =?utf-8?B?{subj}?=\nDate: Tue, 05 Mar 2024 {i // 3600 % 24:02d}:{i // 60 % 60:02d}:{i % 60:02d} +0000\n"
           f"Message-ID: <{i}@bench.example.test>\nMIME-Version: 1.0\n"
           f"Content-Type: text/plain; charset=us-ascii\n\n{body}\n")
    open(os.path.join(out, f"{i:05d}.eml"), "w").write(msg)
PY
}

# Puts a copy of every message of the folder into user's Maildir; file names never repeat (the
# tag differs per round), as Maildir requires.
fill() { # messages-folder user tag
    /usr/bin/python3 - "$1" "$MAIL_ROOT/$2/Maildir" "$3.bench.$2" "$(stat -c %u:%g "$MAIL_ROOT/$2/Maildir")" <<'PY'
import os, shutil, sys
src, md, tag, owner = sys.argv[1:5]
uid, gid = (int(x) for x in owner.split(":"))
for name in sorted(os.listdir(src)):
    dst = os.path.join(md, "new", f"{name[:-4]}.{tag}")
    shutil.copyfile(os.path.join(src, name), dst)
    os.chown(dst, uid, gid)
PY
}
