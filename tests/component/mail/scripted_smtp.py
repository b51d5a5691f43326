#!/usr/bin/python3
"""An SMTP server that misbehaves on purpose, for the time limits of sending.

    scripted_smtp.py DIR MODE

MODE stall-after-data: everything is accepted up to the end of the message, which is never answered.
MODE trickle: the greeting comes one byte every quarter of a second, without end.
Listens on 127.0.0.1, a free port written to DIR/port; every command received is appended to
DIR/commands.log. Serves connections one after the other until killed.
"""

import os
import sys
import time

from scripted_listener import serve_forever

BASE, MODE = sys.argv[1], sys.argv[2]


def log(line):
    with open(os.path.join(BASE, "commands.log"), "a") as f:
        f.write(line + "\n")


def serve(conn):
    f = conn.makefile("rb")
    if MODE == "trickle":
        while True:
            for byte in b"220-slow greeting\r\n":
                conn.sendall(bytes([byte]))
                time.sleep(0.25)
    conn.sendall(b"220 scripted ESMTP\r\n")
    in_data = False
    while True:
        raw = f.readline()
        if not raw:
            return
        line = raw.decode(errors="replace").rstrip("\r\n")
        if in_data:
            if line == ".":
                log("END OF DATA")
                time.sleep(3600)  # never answers
            continue
        log(line)
        verb = line.split(" ")[0].upper()
        if verb in ("EHLO", "HELO"):
            conn.sendall(b"250-scripted\r\n250 8BITMIME\r\n")
        elif verb == "DATA":
            in_data = True
            conn.sendall(b"354 go ahead\r\n")
        elif verb == "QUIT":
            conn.sendall(b"221 bye\r\n")
            return
        else:
            conn.sendall(b"250 OK\r\n")


serve_forever(BASE, serve)
