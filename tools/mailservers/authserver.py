#!/usr/bin/python3
"""A small OAuth 2.0 authorization server for the tests, on 127.0.0.1 over plain HTTP.

Device code, authorization code with PKCE S256, refresh with rotation, token introspection (as
Dovecot's oauth2 passdb asks it), and admin calls that let a test approve, deny, revoke, change
the lifetimes or make the token endpoint fall silent. See README.md beside it.
"""

import argparse
import base64
import hashlib
import json
import os
import secrets
import string
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlencode, urlsplit, urlunsplit

DEVICE_GRANT = "urn:ietf:params:oauth:grant-type:device_code"
TOKEN_ALPHABET = string.ascii_letters + string.digits + "-._~"


class State:
    def __init__(self, args):
        self.lock = threading.Lock()
        self.config = {
            "access_lifetime": args.access_lifetime,
            "token_length": args.token_length,
            "interval": args.interval,
            "expires_in": args.expires_in,
            "slow_down_step": 5,
            "force_slow_down": 0,  # the next N polls answer slow_down whatever their pace
            "rotate": 1,  # 0: a refresh keeps the refresh token and sends none
            "authorize_error": "",  # set: /authorize redirects with this error
            "silent": 0,
        }
        self.devices = {}  # device_code -> dict
        self.codes = {}  # authorization code -> dict
        self.refresh_tokens = {}  # token -> user
        self.access_tokens = {}  # token -> (user, expires at, monotonic)
        self.counts = {}
        self.slow_downs = 0
        self.poll_times = []
        self.last_forms = {}  # endpoint -> the names (never the values) of the last form

    def count(self, key):
        self.counts[key] = self.counts.get(key, 0) + 1

    def new_token(self, length=None):
        length = length or 40
        return "".join(secrets.choice(TOKEN_ALPHABET) for _ in range(length))

    def issue(self, user, scope, refresh=True):
        access = self.new_token(int(self.config["token_length"]))
        lifetime = int(self.config["access_lifetime"])
        self.access_tokens[access] = (user, time.monotonic() + lifetime)
        reply = {"access_token": access, "token_type": "Bearer", "expires_in": lifetime, "scope": scope}
        if refresh:
            token = self.new_token(48)
            self.refresh_tokens[token] = user
            reply["refresh_token"] = token
        return reply


def s256(verifier):
    digest = hashlib.sha256(verifier.encode("ascii")).digest()
    return base64.urlsafe_b64encode(digest).rstrip(b"=").decode("ascii")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "authserver"

    # --- plumbing

    def log_message(self, *_):
        pass

    def note(self, text):
        log = self.server.log_path
        if log:
            with self.server.log_lock, open(log, "a", encoding="utf-8") as f:
                f.write("%s %s\n" % (time.strftime("%H:%M:%S"), text))

    def form(self):
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length).decode("utf-8") if length else ""
        return {k: v[0] for k, v in parse_qs(raw, keep_blank_values=True).items()}

    def send_json(self, status, body):
        data = json.dumps(body).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(data)

    def send_page(self, status, text, location=None):
        data = ("<html><body><p>%s</p></body></html>" % text).encode("utf-8")
        self.send_response(status)
        if location:
            self.send_header("Location", location)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def oauth_error(self, error, description=""):
        body = {"error": error}
        if description:
            body["error_description"] = description
        self.send_json(401 if error == "invalid_client" else 400, body)
        return error

    # --- routes

    def do_GET(self):
        parts = urlsplit(self.path)
        query = {k: v[0] for k, v in parse_qs(parts.query, keep_blank_values=True).items()}
        state = self.server.state
        with state.lock:
            state.count("GET " + parts.path)
        if parts.path == "/authorize":
            self.authorize(query)
        elif parts.path == "/admin/state":
            with state.lock:
                users = {}
                for user in state.refresh_tokens.values():
                    users.setdefault(user, [])
                for token, user in state.refresh_tokens.items():
                    users[user].append(token)
                body = {
                    "counts": dict(state.counts),
                    "slow_down": state.slow_downs,
                    "refresh_tokens": users,
                    "poll_times": list(state.poll_times),
                    "pending_user_codes": [d["user_code"] for d in state.devices.values() if d["status"] == "pending"],
                    "last_forms": dict(state.last_forms),
                    "config": dict(state.config),
                }
            self.send_json(200, body)
        else:
            self.send_page(404, "not found")

    def do_POST(self):
        path = urlsplit(self.path).path
        form = self.form()
        state = self.server.state
        with state.lock:
            key = path + (":" + form.get("grant_type", "") if path == "/token" else "")
            state.count(key)
            state.last_forms[path] = sorted(form.keys())
            silent = path == "/token" and int(state.config["silent"])
        if silent:
            # Take the request and never answer, as a server that hangs.
            self.note("POST /token held without an answer")
            deadline = time.monotonic() + 600
            while time.monotonic() < deadline and int(state.config["silent"]):
                time.sleep(0.1)
            self.close_connection = True
            return
        routes = {
            "/devicecode": self.devicecode,
            "/token": self.token,
            "/introspect": self.introspect,
            "/admin/approve": self.admin_approve,
            "/admin/deny": self.admin_deny,
            "/admin/revoke": self.admin_revoke,
            "/admin/config": self.admin_config,
            "/admin/issue": self.admin_issue,
        }
        route = routes.get(path)
        if route is None:
            self.send_json(404, {"error": "not_found"})
            return
        outcome = route(form)
        self.note("POST %s %s-> %s" % (path, form.get("grant_type", "") + " " if path == "/token" else "", outcome))

    def authorize(self, query):
        state = self.server.state
        redirect = query.get("redirect_uri", "")
        user = query.get("user") or query.get("login_hint")
        if query.get("response_type") != "code" or not redirect or not query.get("client_id"):
            self.send_page(400, "bad authorization request")
            return
        if not query.get("code_challenge") or query.get("code_challenge_method") != "S256":
            self.send_page(400, "PKCE with S256 is required")
            return
        if not user:
            self.send_page(400, "no user to sign in")
            return
        back = urlsplit(redirect)
        with state.lock:
            error = state.config["authorize_error"]
            if error:
                params = {"error": error}
            else:
                code = state.new_token(32)
                state.codes[code] = {
                    "client_id": query["client_id"],
                    "redirect_uri": redirect,
                    "challenge": query["code_challenge"],
                    "user": user,
                    "scope": query.get("scope", ""),
                }
                params = {"code": code}
        if "state" in query:
            params["state"] = query["state"]
        joined = back.query + ("&" if back.query else "") + urlencode(params)
        location = urlunsplit((back.scheme, back.netloc, back.path, joined, ""))
        self.note("GET /authorize for %s -> %s" % (user, "error " + error if error else "code"))
        self.send_page(302, "redirecting", location)

    def devicecode(self, form):
        state = self.server.state
        if not form.get("client_id"):
            return self.oauth_error("invalid_client", "client_id is missing")
        with state.lock:
            device = state.new_token(40)
            user_code = "".join(secrets.choice("BCDFGHJKLMNPQRSTVWXZ") for _ in range(8))
            interval = int(state.config["interval"])
            expires_in = int(state.config["expires_in"])
            state.devices[device] = {
                "user_code": user_code,
                "client_id": form["client_id"],
                "scope": form.get("scope", ""),
                "expires": time.monotonic() + expires_in,
                "interval": interval,
                "last_poll": None,
                "status": "pending",
                "user": None,
            }
        base = "http://%s:%d" % self.server.server_address[:2]
        self.send_json(200, {
            "device_code": device,
            "user_code": user_code,
            "verification_uri": base + "/device",
            "verification_uri_complete": base + "/device?user_code=" + user_code,
            "expires_in": expires_in,
            "interval": interval,
        })
        return "user code " + user_code

    def token(self, form):
        grant = form.get("grant_type")
        if not form.get("client_id"):
            return self.oauth_error("invalid_client", "client_id is missing")
        if grant == DEVICE_GRANT:
            return self.device_grant(form)
        if grant == "authorization_code":
            return self.code_grant(form)
        if grant == "refresh_token":
            return self.refresh_grant(form)
        return self.oauth_error("unsupported_grant_type")

    def device_grant(self, form):
        state = self.server.state
        with state.lock:
            device = state.devices.get(form.get("device_code", ""))
            if device is None or device["client_id"] != form["client_id"]:
                return self.oauth_error("invalid_grant", "unknown device code")
            now = time.monotonic()
            state.poll_times.append(now)
            previous, device["last_poll"] = device["last_poll"], now
            if now >= device["expires"]:
                return self.oauth_error("expired_token")
            too_fast = previous is not None and now - previous < device["interval"] - 0.02
            if state.config["force_slow_down"] > 0 or too_fast:
                state.config["force_slow_down"] = max(0, int(state.config["force_slow_down"]) - 1)
                state.slow_downs += 1
                device["interval"] += int(state.config["slow_down_step"])
                return self.oauth_error("slow_down")
            if device["status"] == "denied":
                del state.devices[form["device_code"]]
                return self.oauth_error("access_denied")
            if device["status"] == "pending":
                return self.oauth_error("authorization_pending")
            del state.devices[form["device_code"]]
            reply = state.issue(device["user"], device["scope"])
        self.send_json(200, reply)
        return "tokens for " + device["user"]

    def code_grant(self, form):
        state = self.server.state
        with state.lock:
            code = state.codes.pop(form.get("code", ""), None)  # a code is good once
            if code is None:
                return self.oauth_error("invalid_grant", "unknown or used code")
            if code["client_id"] != form["client_id"] or code["redirect_uri"] != form.get("redirect_uri"):
                return self.oauth_error("invalid_grant", "client or redirect_uri differs")
            if s256(form.get("code_verifier", "")) != code["challenge"]:
                return self.oauth_error("invalid_grant", "code_verifier does not match")
            reply = state.issue(code["user"], code["scope"])
        self.send_json(200, reply)
        return "tokens for " + code["user"]

    def refresh_grant(self, form):
        state = self.server.state
        with state.lock:
            token = form.get("refresh_token", "")
            user = state.refresh_tokens.get(token)
            if user is None:
                return self.oauth_error("invalid_grant", "refresh token unknown, rotated or revoked")
            rotate = int(state.config["rotate"])
            if rotate:
                del state.refresh_tokens[token]
            reply = state.issue(user, form.get("scope", ""), refresh=bool(rotate))
        self.send_json(200, reply)
        return "tokens for " + user

    def introspect(self, form):
        state = self.server.state
        with state.lock:
            entry = state.access_tokens.get(form.get("token", ""))
            live = entry is not None and time.monotonic() < entry[1]
        if live:
            self.send_json(200, {"active": "true", "username": entry[0]})
            return "active for " + entry[0]
        self.send_json(200, {"active": "false"})
        return "not active"

    # --- admin

    def admin_approve(self, form):
        return self.decide(form, "approved")

    def admin_deny(self, form):
        return self.decide(form, "denied")

    def decide(self, form, status):
        state = self.server.state
        with state.lock:
            for device in state.devices.values():
                if device["user_code"] == form.get("user_code"):
                    device["status"] = status
                    device["user"] = form.get("user")
                    break
            else:
                self.send_json(404, {"error": "unknown user_code"})
                return "unknown user code"
        self.send_json(200, {"ok": True})
        return status

    def admin_revoke(self, form):
        user = form.get("user")
        state = self.server.state
        with state.lock:
            state.refresh_tokens = {t: u for t, u in state.refresh_tokens.items() if u != user}
            state.access_tokens = {t: e for t, e in state.access_tokens.items() if e[0] != user}
        self.send_json(200, {"ok": True})
        return "revoked " + str(user)

    def admin_config(self, form):
        state = self.server.state
        with state.lock:
            for key, value in form.items():
                if key not in state.config:
                    self.send_json(400, {"error": "unknown setting " + key})
                    return "unknown setting"
                state.config[key] = value if key == "authorize_error" else int(value)
            config = dict(state.config)
        self.send_json(200, config)
        return "config"

    def admin_issue(self, form):
        """Tokens for a user without a sign-in, to seed a test's token store."""
        state = self.server.state
        with state.lock:
            reply = state.issue(form.get("user", ""), form.get("scope", ""))
        self.send_json(200, reply)
        return "issued for " + form.get("user", "")


def watch_owner(pid, server):
    while True:
        time.sleep(0.5)
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            server.shutdown()
            return
        except PermissionError:
            pass


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--access-lifetime", type=int, default=3600)
    parser.add_argument("--token-length", type=int, default=40)
    parser.add_argument("--interval", type=int, default=5)
    parser.add_argument("--expires-in", type=int, default=600)
    parser.add_argument("--log")
    parser.add_argument("--owner-pid", type=int, help="stop when this process ends")
    args = parser.parse_args()

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.state = State(args)
    server.log_path = args.log
    server.log_lock = threading.Lock()
    if args.owner_pid:
        threading.Thread(target=watch_owner, args=(args.owner_pid, server), daemon=True).start()
    # Written whole under another name first, so a reader never sees half a number.
    partial = args.port_file + ".part"
    with open(partial, "w", encoding="ascii") as f:
        f.write("%d\n" % server.server_address[1])
    os.replace(partial, args.port_file)
    try:
        server.serve_forever(poll_interval=0.1)
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
