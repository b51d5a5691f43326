#!/usr/bin/python3
"""A POP3 server that misbehaves on purpose, for the failure paths of the mail download.

    scripted_pop3.py DIR MODE

MODE count-fails: logins work, every request for the message count or list is refused.
MODE drop-mid-fetch: three messages are offered; the connection is dropped in the middle of the
second one.
MODE no-capa: an old server that knows no CAPA (RFC 1939 only); three messages are served whole. Listens on 127.0.0.1, a free port written to DIR/port; every command received is
appended to DIR/commands.log (passwords masked). Serves connections one after the other until killed.
"""

import os
import socket
import sys

BASE, MODE = sys.argv[1], sys.argv[2]
MESSAGES = [
    (f"From: sender{i}@example.test\r\nTo: bob@example.test\r\nSubject: message {i}\r\n"
     f"Date: Tue, 05 Mar 2024 09:0{i}:00 +0000\r\n\r\n" + ("body line\r\n" * 400)).encode()
    for i in range(1, 4)
]


def log(line):
    with open(os.path.join(BASE, "commands.log"), "a") as f:
        f.write(line + "\n")


def serve(conn):
    f = conn.makefile("rb")

    def send(text):
        conn.sendall(text.encode() if isinstance(text, str) else text)

    send("+OK scripted\r\n")
    while True:
        raw = f.readline()
        if not raw:
            return
        line = raw.decode(errors="replace").rstrip("\r\n")
        verb = line.split(" ")[0].upper()
        log("PASS ***" if verb == "PASS" else line)
        arg = line[len(verb):].strip()
        if verb == "CAPA" and MODE == "no-capa":
            send("-ERR unknown command\r\n")
        elif verb == "CAPA":
            send("+OK\r\nUSER\r\nUIDL\r\n.\r\n")
        elif verb in ("USER", "PASS", "NOOP", "RSET"):
            send("+OK\r\n")
        elif verb in ("STAT", "LIST", "UIDL") and MODE == "count-fails":
            send("-ERR the mailbox is locked by another session\r\n")
        elif verb == "STAT":
            send(f"+OK {len(MESSAGES)} {sum(len(m) for m in MESSAGES)}\r\n")
        elif verb == "LIST" and not arg:
            send(f"+OK {len(MESSAGES)} messages\r\n")
            for i, m in enumerate(MESSAGES, 1):
                send(f"{i} {len(m)}\r\n")
            send(".\r\n")
        elif verb == "LIST":
            n = int(arg)
            send(f"+OK {n} {len(MESSAGES[n - 1])}\r\n")
        elif verb == "UIDL" and not arg:
            send("+OK\r\n" + "".join(f"{i} uid{i}\r\n" for i in range(1, len(MESSAGES) + 1)) + ".\r\n")
        elif verb == "RETR":
            n = int(arg)
            data = MESSAGES[n - 1]
            send(f"+OK {len(data)} octets\r\n")
            if n == 2 and MODE == "drop-mid-fetch":
                send(data[: len(data) // 2])
                conn.shutdown(socket.SHUT_RDWR)
                return
            send(data + b".\r\n")
        elif verb == "DELE":
            send("+OK deleted\r\n")
        elif verb == "QUIT":
            send("+OK bye\r\n")
            return
        else:
            send("-ERR unknown\r\n")


def main():
    srv = socket.socket()
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", 0))
    srv.listen(4)
    with open(os.path.join(BASE, "port.tmp"), "w") as f:
        f.write(str(srv.getsockname()[1]))
    os.rename(os.path.join(BASE, "port.tmp"), os.path.join(BASE, "port"))
    while True:
        conn, _ = srv.accept()
        try:
            serve(conn)
        except OSError:
            pass
        finally:
            conn.close()


main()
