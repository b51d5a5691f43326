#!/usr/bin/python3
"""A POP3 server that misbehaves on purpose, for the failure paths of the mail download.

    scripted_pop3.py DIR MODE

MODE count-fails: logins work, every request for the message count or list is refused.
MODE drop-mid-fetch: three messages are offered; the connection is dropped in the middle of the
second one.
MODE no-capa: an old server that knows no CAPA (RFC 1939 only); three messages are served whole.
MODE no-uidl: CAPA without UIDL, and UIDL refused.
MODE endless-greeting: the greeting is a line that never ends.
MODE trickle-greeting: the greeting comes one byte every quarter of a second, without end.
MODE endless-status: the reply to LIST is a status line that never ends.
MODE endless-line: the data of the reply to LIST is one line that never ends.
MODE oversized: the second message is sent with megabytes more than LIST gave for it.
MODE trickle: the first message comes one byte every quarter of a second, without end.
MODE absurd-list: LIST gives the second message a size of 9.2e18 octets.
MODE many: 40000 small messages.
MODE utf8: CAPA offers UTF8 (RFC 6856), accepted only before the login; the first message has a raw
UTF-8 subject, replaced by a notice for a session that did not turn UTF8 on.
MODE odd-framing: replies end in bare LF, status lines carry no text, dot-stuffed data lines.
MODE hold-dele: the first session's first DELE is never answered (DIR/dele-held appears when it
arrives) until the client goes away; later sessions work. Nothing is ever deleted.
MODE slow-dele: a mailbox that is the files of DIR/drop, served in name order with the file names as
their UIDL; a session's first DELE is answered only once DIR/release exists (DIR/dele-held appears
when it arrives; DIR/release is removed when it is answered); what was deleted leaves DIR/drop at
QUIT.
No mode offers STLS. Listens on 127.0.0.1, a free port written to DIR/port; every command received is
appended to DIR/commands.log (passwords masked, "# session" at each connection), every line as
received to DIR/received.log.
Serves connections one after the other until killed.
"""

import os
import socket
import sys
import time

from scripted_listener import serve_forever

BASE, MODE = sys.argv[1], sys.argv[2]
MESSAGES = [
    (f"From: sender{i}@example.test\r\nTo: bob@example.test\r\nSubject: message {i}\r\n"
     f"Date: Tue, 05 Mar 2024 09:0{i}:00 +0000\r\n\r\n" + ("body line\r\n" * 400)).encode()
    for i in range(1, 4)
]
if MODE == "many":
    MESSAGES = [f"Subject: m{i}\r\n\r\nx\r\n".encode() for i in range(1, 40001)]
if MODE == "utf8":
    MESSAGES[0] = ("From: sender@example.test\r\nSubject: שלום עולם\r\n"
                   "Date: Tue, 05 Mar 2024 09:00:00 +0000\r\n\r\nbody\r\n").encode()
NOTICE = b"From: postmaster@example.test\r\nSubject: a message could not be shown\r\n\r\nnotice\r\n"
if MODE == "odd-framing":
    MESSAGES[0] = b"Subject: dots\n\n.starts with a dot\n..\nplain\n.\n"


def log(line):
    with open(os.path.join(BASE, "commands.log"), "a") as f:
        f.write(line + "\n")


def endless(conn, chunk, pause=0.0):
    while True:
        conn.sendall(chunk)
        if pause:
            time.sleep(pause)


def stuffed(data):
    return b"".join(b"." + line if line.startswith(b".") else line for line in data.splitlines(True))


held = False


def session_mailbox():
    """The session's messages as (uid, data), and where each one's file is, if anywhere."""
    if MODE != "slow-dele":
        return [(f"uid{i}", m) for i, m in enumerate(MESSAGES, 1)], []
    drop = os.path.join(BASE, "drop")
    names = sorted(os.listdir(drop))
    mailbox = []
    for name in names:
        with open(os.path.join(drop, name), "rb") as f:
            mailbox.append((name, f.read()))
    return mailbox, [os.path.join(drop, name) for name in names]


def wait_for_release():
    open(os.path.join(BASE, "dele-held"), "w").close()
    release = os.path.join(BASE, "release")
    while not os.path.exists(release):
        time.sleep(0.01)
    os.remove(release)


def serve(conn):
    global held
    log("# session")
    mailbox, files = session_mailbox()
    messages = [data for _, data in mailbox]
    deleted = set()
    dele_held = False
    f = conn.makefile("rb")
    eol = "\n" if MODE == "odd-framing" else "\r\n"
    utf8 = False
    logged_in = False

    def send(text):
        if isinstance(text, str):
            text = text.replace("\r\n", eol).encode()
        conn.sendall(text)

    if MODE == "endless-greeting":
        send("+OK ")
        endless(conn, b"g" * 65536)
    if MODE == "trickle-greeting":
        endless(conn, b"+", 0.25)
    send("+OK scripted\r\n")
    while True:
        raw = f.readline()
        if not raw:
            return
        with open(os.path.join(BASE, "received.log"), "ab") as out:
            out.write(raw)
        line = raw.decode(errors="replace").rstrip("\r\n")
        verb = line.split(" ")[0].upper()
        log("PASS ***" if verb == "PASS" else line)
        arg = line[len(verb):].strip()
        if verb == "CAPA" and MODE == "no-capa":
            send("-ERR unknown command\r\n")
        elif verb == "CAPA":
            caps = {"no-uidl": "USER\r\n", "utf8": "USER\r\nUIDL\r\nUTF8\r\n",
                    "many": "USER\r\nUIDL\r\nPIPELINING\r\n"}.get(MODE, "USER\r\nUIDL\r\n")
            send("+OK\r\n" + caps + ".\r\n")
        elif verb == "UTF8" and MODE == "utf8" and not logged_in:
            utf8 = True
            send("+OK UTF8 enabled\r\n")
        elif verb == "PASS":
            logged_in = True
            send("+OK\r\n" if MODE != "odd-framing" else "+OK\n")
        elif verb in ("USER", "NOOP", "RSET"):
            send("+OK\r\n")
        elif verb == "LIST" and MODE == "endless-status":
            send("+OK ")
            endless(conn, b"x" * 65536)
        elif verb == "LIST" and MODE == "endless-line":
            send("+OK\r\n")
            endless(conn, b"y" * 65536)
        elif verb == "UIDL" and MODE == "no-uidl":
            send("-ERR unknown command\r\n")
        elif verb in ("STAT", "LIST", "UIDL") and MODE == "count-fails":
            send("-ERR the mailbox is locked by another session\r\n")
        elif verb == "STAT":
            send(f"+OK {len(messages)} {sum(len(m) for m in messages)}\r\n")
        elif verb == "LIST" and not arg:
            send(f"+OK {len(messages)} messages\r\n")
            listing = "".join(f"{i} {9200000000000000000 if MODE == 'absurd-list' and i == 2 else len(m)}\r\n"
                              for i, m in enumerate(messages, 1))
            send(listing + ".\r\n")
        elif verb == "LIST":
            n = int(arg)
            send(f"+OK {n} {len(messages[n - 1])}\r\n")
        elif verb == "UIDL" and not arg:
            send("+OK\r\n" + "".join(f"{i} {uid}\r\n" for i, (uid, _) in enumerate(mailbox, 1)) + ".\r\n")
        elif verb == "RETR":
            n = int(arg)
            data = messages[n - 1]
            if MODE == "utf8" and n == 1 and not utf8:
                data = NOTICE
            if MODE in ("drop-mid-fetch", "trickle", "oversized", "odd-framing"):
                send(f"+OK {len(data)} octets\r\n")
            else:
                # One write for the whole reply, so small replies do not wait on delayed ACKs.
                send(f"+OK {len(data)} octets\r\n".encode() + data + b".\r\n")
                continue
            if n == 1 and MODE == "trickle":
                endless(conn, b"z", 0.25)
            if n == 2 and MODE == "oversized":
                data = b"Subject: larger than listed\r\n\r\n" + b"filler line of the body\r\n" * 200000
            if MODE == "odd-framing":
                send(stuffed(data))
                send(".\n")
                continue
            if n == 2 and MODE == "drop-mid-fetch":
                send(data[: len(data) // 2])
                conn.shutdown(socket.SHUT_RDWR)
                return
            send(data + b".\r\n")
        elif verb == "DELE" and MODE == "hold-dele" and not held:
            held = True
            open(os.path.join(BASE, "dele-held"), "w").close()
            while f.readline():
                pass
            return
        elif verb == "DELE":
            if MODE == "slow-dele" and not dele_held:
                dele_held = True
                wait_for_release()
            deleted.add(int(arg))
            send("+OK deleted\r\n")
        elif verb == "QUIT":
            for n in deleted:
                if n <= len(files):
                    os.remove(files[n - 1])
            send("+OK bye\r\n")
            return
        else:
            send("-ERR unknown\r\n")


serve_forever(BASE, serve, nodelay=True)
