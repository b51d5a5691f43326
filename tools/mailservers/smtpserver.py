#!/usr/bin/python3
"""The tests' SMTP server (aiosmtpd): three listeners on 127.0.0.1, free ports.

    SMTP_PORT           plain, no TLS offered
    SMTP_STARTTLS_PORT  STARTTLS offered and required before AUTH and MAIL
    SMTPS_PORT          TLS from the start

All three require AUTH with a user of DIR/users (PLAIN, LOGIN), or, when DIR/oauth.env names an
INTROSPECT_URL, with an OAuth 2.0 access token (XOAUTH2, OAUTHBEARER) that the authorization server
there says is live for that user. Every accepted message goes, unchanged but with LF
line ends, into the Maildir of each recipient (user@domain -> user) that Dovecot serves; unknown
recipients are refused. One JSON line per accepted message goes to DIR/smtp-log.jsonl. The ports are
written to DIR/smtp-ports.env once the server listens.

Usage: smtpserver.py DIR
"""

import asyncio
import json
import os
import signal
import socket
import ssl
import sys
import time
import urllib.parse
import urllib.request
from base64 import b64decode

from aiosmtpd.smtp import MISSING, SMTP, AuthResult, LoginPassword

BASE = os.path.abspath(sys.argv[1])


def load_users():
    users = {}
    with open(f"{BASE}/users") as f:
        for line in f:
            name, _, rest = line.strip().partition(":")
            users[name] = rest.removeprefix("{PLAIN}")
    return users


def mail_owner():
    st = os.stat(f"{BASE}/mail")
    return st.st_uid, st.st_gid


def tls_context():
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(f"{BASE}/certs/server.crt", f"{BASE}/certs/server.key")
    return ctx


def authenticator(_server, session, _envelope, mechanism, auth_data):
    if mechanism not in ("PLAIN", "LOGIN") or not isinstance(auth_data, LoginPassword):
        return AuthResult(success=False, handled=False)
    login = auth_data.login.decode("utf-8", "replace")
    password = auth_data.password.decode("utf-8", "replace")
    ok = load_users().get(login) == password
    if ok:
        session.nuvro_login = login
    return AuthResult(success=ok, handled=False)


def introspect_url():
    try:
        with open(f"{BASE}/oauth.env") as f:
            for line in f:
                k, _, v = line.strip().partition("=")
                if k == "INTROSPECT_URL":
                    return v
    except OSError:
        pass
    return None


def token_user(token):
    """The user the authorization server issued a live token to, else None."""
    url = introspect_url()
    if not url:
        return None
    body = urllib.parse.urlencode({"token": token}).encode()
    with urllib.request.urlopen(url, data=body, timeout=10) as reply:
        answer = json.load(reply)
    return answer.get("username") if answer.get("active") in (True, "true") else None


def parse_token_response(mechanism, data):
    """(login, token) of an XOAUTH2 or OAUTHBEARER client response, or None."""
    text = data.decode("utf-8", "replace")
    if mechanism == "XOAUTH2":
        fields = text.split("\x01")
        login = next((f[5:] for f in fields if f.startswith("user=")), None)
    else:
        gs2, _, rest = text.partition("\x01")
        parts = gs2.split(",")
        login = next((p[2:] for p in parts if p.startswith("a=")), None)
        if login is not None:
            login = login.replace("=2C", ",").replace("=3D", "=")
        fields = rest.split("\x01")
    auth = next((f[5:] for f in fields if f.startswith("auth=")), "")
    if login is None or not auth.startswith("Bearer "):
        return None
    return login, auth[7:]


class Handler:
    def __init__(self, kind):
        self.kind = kind
        self.counter = 0

    async def _token_auth(self, server, args, mechanism):
        if not introspect_url():
            return AuthResult(success=False, handled=False)
        if len(args) > 1:
            try:
                data = b64decode(args[1].encode(), validate=True)
            except ValueError:
                return AuthResult(success=False, handled=False)
        else:
            data = await server.challenge_auth("")
            if data is MISSING:
                return AuthResult(success=False, handled=True)
        parsed = parse_token_response(mechanism, data)
        user = None
        if parsed is not None:
            user = await asyncio.get_running_loop().run_in_executor(None, token_user, parsed[1])
        if parsed is None or user is None or user != parsed[0]:
            # RFC 7628: the error goes out as a challenge; the client's answer ends the exchange.
            error = json.dumps({"status": "invalid_token", "schemes": "bearer"})
            await server.challenge_auth(error)
            return AuthResult(success=False, handled=False)
        server.session.nuvro_login = user
        server.session.nuvro_mechanism = mechanism
        server.session.nuvro_initial_response = len(args) > 1
        return AuthResult(success=True, handled=False, auth_data=LoginPassword(user.encode(), b""))

    async def auth_XOAUTH2(self, server, args):
        return await self._token_auth(server, args, "XOAUTH2")

    async def auth_OAUTHBEARER(self, server, args):
        return await self._token_auth(server, args, "OAUTHBEARER")

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        local, _, _domain = address.partition("@")
        if local not in load_users():
            return "550 5.1.1 No such user here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        raw = envelope.original_content or envelope.content
        if isinstance(raw, str):
            raw = raw.encode("utf-8")
        data = raw.replace(b"\r\n", b"\n")
        uid, gid = mail_owner()
        files = []
        for rcpt in envelope.rcpt_tos:
            user = rcpt.partition("@")[0]
            md = f"{BASE}/mail/{user}/Maildir"
            self.counter += 1
            name = f"{time.time_ns()}.P{os.getpid()}Q{self.counter}.nuvrosmtp"
            tmp = f"{md}/tmp/{name}"
            with open(tmp, "wb") as f:
                f.write(data)
            os.chown(tmp, uid, gid)
            os.rename(tmp, f"{md}/new/{name}")
            files.append(f"{md}/new/{name}")
        entry = {
            "listener": self.kind,
            "tls": server.transport is not None and server.transport.get_extra_info("ssl_object") is not None,
            "login": getattr(session, "nuvro_login", None),
            "mechanism": getattr(session, "nuvro_mechanism", "password"),
            "initial_response": getattr(session, "nuvro_initial_response", False),
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "files": files,
            "size": len(raw),
        }
        with open(f"{BASE}/smtp-log.jsonl", "a") as f:
            f.write(json.dumps(entry) + "\n")
        return "250 Message accepted for delivery"


# Sign-in tokens may be long (thousands of characters on one AUTH line).
SMTP.line_length_limit = 16384


def listening_socket():
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", 0))
    s.listen(16)
    s.setblocking(False)
    return s


async def main():
    loop = asyncio.get_running_loop()
    ctx = tls_context()
    common = dict(hostname="mail.example.test", authenticator=authenticator, auth_required=True)
    listeners = {
        # aiosmtpd refuses AUTH without STARTTLS unless told the connection is safe; on the TLS-from-
        # the-start port it is, and on the plain port the tests want AUTH over plain text on purpose.
        "SMTP_PORT": (lambda: SMTP(Handler("plain"), auth_require_tls=False, **common), None),
        "SMTP_STARTTLS_PORT": (
            lambda: SMTP(Handler("starttls"), tls_context=ctx, require_starttls=True,
                         auth_require_tls=True, **common), None),
        # Only XOAUTH2 here, as some providers offer it, so that both token mechanisms are met.
        "SMTPS_PORT": (lambda: SMTP(Handler("smtps"), auth_require_tls=False,
                                    auth_exclude_mechanism=["OAUTHBEARER"], **common), ctx),
    }
    servers, ports = [], {}
    for name, (factory, server_ssl) in listeners.items():
        sock = listening_socket()
        ports[name] = sock.getsockname()[1]
        servers.append(await loop.create_server(factory, sock=sock, ssl=server_ssl))
    with open(f"{BASE}/smtp-ports.env.tmp", "w") as f:
        for k, v in ports.items():
            f.write(f"{k}={v}\n")
    os.rename(f"{BASE}/smtp-ports.env.tmp", f"{BASE}/smtp-ports.env")

    stop = asyncio.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, stop.set)
    await stop.wait()
    for s in servers:
        s.close()


if __name__ == "__main__":
    asyncio.run(main())
