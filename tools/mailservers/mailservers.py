#!/usr/bin/python3
"""Throw-away mail servers for the tests: Dovecot (POP3, POP3S) and an aiosmtpd SMTP server
(plain, STARTTLS, TLS from the start; AUTH) that delivers into the Maildirs Dovecot serves.

    mailservers.py start DIR [--owner-pid PID]   make a test CA, certificates, users and configs in DIR,
                                                 start both servers on free loopback ports and write
                                                 DIR/servers.env (KEY=VALUE lines)
    mailservers.py stop DIR                      stop both servers
    mailservers.py deliver DIR USER FILE         put a raw message file into USER's Maildir

With --owner-pid, a watchdog stops the servers once that process is gone, so a crashed test leaves
nothing running. Everything listens on 127.0.0.1 only. Runs as root (Dovecot then drops to the
Debian mail user) or as an ordinary user.
"""

import argparse
import os
import pwd
import shutil
import signal
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from dovecotconf import write_dovecot_conf  # noqa: E402
PYTHON = "/usr/bin/python3"  # Debian's own python carries aiosmtpd

# Test accounts: user name -> password. Addresses are user@example.test.
USERS = {
    "alice": "alice-secret",
    "bob": "bob-secret",
    "carol": "carol-secret",
    "dave": "dave-secret",
    "erin": "erin-secret",
    "frank": "frank-secret",
}
DOMAIN = "example.test"


def run(cmd, **kw):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **kw)


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_port(port, timeout=10.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                return True
        except OSError:
            time.sleep(0.02)
    return False


def make_certs(certs):
    """A test CA, a server certificate it signs for 127.0.0.1/localhost, and a second CA that copies
    the first one's name exactly (a forged root must still be refused)."""
    import datetime
    import ipaddress

    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import ec
    from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID

    os.makedirs(certs, exist_ok=True)
    now = datetime.datetime.now(datetime.timezone.utc)
    ca_name = x509.Name([x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Nuvro Test"),
                         x509.NameAttribute(NameOID.COMMON_NAME, "Nuvro Test CA")])

    def write_key(path, key):
        with open(path, "wb") as f:
            f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                      serialization.NoEncryption()))
        os.chmod(path, 0o600)

    def write_cert(path, cert):
        with open(path, "wb") as f:
            f.write(cert.public_bytes(serialization.Encoding.PEM))

    def builder(subject, issuer, public_key):
        return (x509.CertificateBuilder().subject_name(subject).issuer_name(issuer).public_key(public_key)
                .serial_number(x509.random_serial_number())
                .not_valid_before(now - datetime.timedelta(hours=1))
                .not_valid_after(now + datetime.timedelta(days=30)))

    def ca(name):
        key = ec.generate_private_key(ec.SECP256R1())
        cert = (builder(ca_name, ca_name, key.public_key())
                .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
                .add_extension(x509.KeyUsage(digital_signature=False, content_commitment=False,
                                             key_encipherment=False, data_encipherment=False, key_agreement=False,
                                             key_cert_sign=True, crl_sign=True, encipher_only=False,
                                             decipher_only=False), critical=True)
                .add_extension(x509.SubjectKeyIdentifier.from_public_key(key.public_key()), critical=False)
                .sign(key, hashes.SHA256()))
        write_key(f"{certs}/{name}.key", key)
        write_cert(f"{certs}/{name}.crt", cert)
        return key, cert

    ca_key, ca_cert = ca("ca")
    ca("other-ca")
    key = ec.generate_private_key(ec.SECP256R1())
    cert = (builder(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "127.0.0.1")]), ca_name, key.public_key())
            .add_extension(x509.SubjectAlternativeName([x509.IPAddress(ipaddress.ip_address("127.0.0.1")),
                                                        x509.DNSName("localhost")]), critical=False)
            .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True)
            .add_extension(x509.ExtendedKeyUsage([ExtendedKeyUsageOID.SERVER_AUTH]), critical=False)
            .add_extension(x509.AuthorityKeyIdentifier.from_issuer_public_key(ca_key.public_key()), critical=False)
            .sign(ca_key, hashes.SHA256()))
    write_key(f"{certs}/server.key", key)
    write_cert(f"{certs}/server.crt", cert)


def mail_owner():
    """The uid/gid that owns the Maildirs and that Dovecot's mail processes run as."""
    if os.geteuid() == 0:
        pw = pwd.getpwnam("mail")
        return pw.pw_uid, pw.pw_gid
    return os.getuid(), os.getgid()


def maildir(base, user):
    return os.path.join(base, "mail", user, "Maildir")


def make_maildirs(base, uid, gid):
    for user in USERS:
        for sub in ("tmp", "new", "cur"):
            os.makedirs(os.path.join(maildir(base, user), sub), exist_ok=True)
    for root, dirs, _files in os.walk(os.path.join(base, "mail")):
        os.chown(root, uid, gid)
        for d in dirs:
            os.chown(os.path.join(root, d), uid, gid)


def read_env(base):
    env = {}
    with open(f"{base}/servers.env") as f:
        for line in f:
            k, _, v = line.rstrip("\n").partition("=")
            env[k] = v
    return env


def start_authserver(base):
    """The test authorization server (device code, PKCE, refresh, introspection) on a free port."""
    log = open(f"{base}/authserver.out", "w")
    proc = subprocess.Popen([PYTHON, os.path.join(HERE, "authserver.py"), "--port-file", f"{base}/authserver.port",
                             "--log", f"{base}/authserver.log"],
                            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
    with open(f"{base}/authserver.pid", "w") as f:
        f.write(str(proc.pid))
    deadline = time.monotonic() + 20
    while True:
        try:
            with open(f"{base}/authserver.port") as f:
                port = int(f.read().strip())
            break
        except (OSError, ValueError):
            if proc.poll() is not None or time.monotonic() > deadline:
                sys.exit("authorization server did not start: " + open(f"{base}/authserver.out").read()[-2000:])
            time.sleep(0.02)
    url = f"http://127.0.0.1:{port}"
    with open(f"{base}/oauth.env", "w") as f:
        f.write(f"OAUTH_URL={url}\nINTROSPECT_URL={url}/introspect\n")
    return url


def start(base, owner_pid, oauth=None):
    base = os.path.abspath(base)
    os.makedirs(base, exist_ok=True)
    # Dovecot's unprivileged processes must reach their files below this folder, and so through
    # its parents: a private parent of ours (mktemp -d) gets the traverse bit, nothing more.
    os.chmod(base, 0o755)
    parent = os.path.dirname(base)
    while parent not in ("/", ""):
        st = os.stat(parent)
        if not st.st_mode & 0o001:
            if st.st_uid != os.geteuid():
                sys.exit(f"{parent} is not open to other users (o+x); Dovecot could not reach {base}")
            os.chmod(parent, (st.st_mode & 0o7777) | 0o001)
        parent = os.path.dirname(parent)
    make_certs(f"{base}/certs")
    uid, gid = mail_owner()
    make_maildirs(base, uid, gid)
    with open(f"{base}/users", "w") as f:
        for user, password in USERS.items():
            f.write(f"{user}:{{PLAIN}}{password}\n")
    os.chmod(f"{base}/users", 0o644)

    oauth_url = start_authserver(base) if oauth else None
    # The SMTP server takes a while to import; it starts while Dovecot does.
    smtp_log = open(f"{base}/smtpserver.out", "w")
    smtp = subprocess.Popen([PYTHON, os.path.join(HERE, "smtpserver.py"), base],
                            stdin=subprocess.DEVNULL, stdout=smtp_log, stderr=subprocess.STDOUT, start_new_session=True)
    with open(f"{base}/smtpserver.pid", "w") as f:
        f.write(str(smtp.pid))
    # Ports are probed, then bound by Dovecot; another process may take one in between, so retry.
    for _attempt in range(8):
        pop3, pop3s = free_port(), free_port()
        if pop3 == pop3s:
            continue
        conf = write_dovecot_conf(base, pop3, pop3s, uid, gid, oauth_url, (oauth or "").replace(",", " "))
        # The daemon keeps its standard output open, so it goes to a file, not a pipe.
        with open(f"{base}/dovecot.out", "w") as out:
            proc = subprocess.run(["dovecot", "-c", conf], stdin=subprocess.DEVNULL, stdout=out, stderr=out)
        if proc.returncode == 0 and wait_port(pop3) and wait_port(pop3s):
            break
        kill_group_of(f"{base}/dovecot-run/master.pid")
        time.sleep(0.1)
    else:
        stop(base)
        sys.exit("dovecot did not start: " + open(f"{base}/dovecot.out", errors="replace").read()[-2000:])

    deadline = time.monotonic() + 20
    while not os.path.exists(f"{base}/smtp-ports.env"):
        if smtp.poll() is not None or time.monotonic() > deadline:
            stop(base)
            sys.exit("smtp server did not start: " + open(f"{base}/smtpserver.out").read()[-2000:])
        time.sleep(0.02)
    smtp_ports = {}
    with open(f"{base}/smtp-ports.env") as f:
        for line in f:
            k, _, v = line.strip().partition("=")
            smtp_ports[k] = v

    env = {
        "HOST": "127.0.0.1",
        "DOMAIN": DOMAIN,
        "POP3_PORT": str(pop3),
        "POP3S_PORT": str(pop3s),
        **smtp_ports,
        "CA_FILE": f"{base}/certs/ca.crt",
        "OTHER_CA_FILE": f"{base}/certs/other-ca.crt",
        "MAIL_ROOT": f"{base}/mail",
        "SMTP_LOG": f"{base}/smtp-log.jsonl",
        "DOVECOT_LOG": f"{base}/dovecot.log",
        "DOVECOT_CONF": conf,
        "USERS": ",".join(f"{u}:{p}" for u, p in USERS.items()),
    }
    if oauth_url:
        env["OAUTH_URL"] = oauth_url
        env["AUTHSERVER_LOG"] = f"{base}/authserver.log"
    with open(f"{base}/servers.env.tmp", "w") as f:
        for k, v in env.items():
            f.write(f"{k}={v}\n")
    os.rename(f"{base}/servers.env.tmp", f"{base}/servers.env")

    if owner_pid:
        watchdog = subprocess.Popen([PYTHON, os.path.abspath(__file__), "watch", base, str(owner_pid)],
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL, start_new_session=True)
        with open(f"{base}/watchdog.pid", "w") as f:
            f.write(str(watchdog.pid))


def kill_pidfile(path, sig=signal.SIGTERM):
    try:
        with open(path) as f:
            pid = int(f.read().strip())
        os.kill(pid, sig)
        return pid
    except (OSError, ValueError):
        return None


def kill_group_of(pidfile):
    """Ends a daemon we started and all its children at once (it leads its own process group)."""
    try:
        with open(pidfile) as f:
            pid = int(f.read().strip())
        group = os.getpgid(pid)
        if group == pid and group != os.getpgrp():
            os.killpg(group, signal.SIGKILL)
    except (OSError, ValueError):
        pass


def stop(base, from_watchdog=False):
    base = os.path.abspath(base)
    # Throw-away servers: no graceful shutdown needed, and Dovecot's takes over a second.
    kill_group_of(f"{base}/dovecot-run/master.pid")
    kill_group_of(f"{base}/smtpserver.pid")
    kill_group_of(f"{base}/authserver.pid")
    if not from_watchdog:
        kill_pidfile(f"{base}/watchdog.pid")


def watch(base, owner_pid):
    while True:
        try:
            os.kill(owner_pid, 0)
        except ProcessLookupError:
            break
        except PermissionError:
            pass
        time.sleep(0.5)
    stop(base, from_watchdog=True)


def deliver(base, user, path):
    """Drops a raw message into a user's Maildir, as a local delivery would."""
    uid, gid = mail_owner()
    md = maildir(os.path.abspath(base), user)
    name = f"{time.time_ns()}.P{os.getpid()}.nuvrotest"
    tmp = os.path.join(md, "tmp", name)
    shutil.copyfile(path, tmp)
    os.chown(tmp, uid, gid)
    os.rename(tmp, os.path.join(md, "new", name))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("action", choices=["start", "stop", "watch", "deliver"])
    p.add_argument("dir")
    p.add_argument("rest", nargs="*")
    p.add_argument("--owner-pid", type=int, default=0)
    p.add_argument("--oauth", nargs="?", const="xoauth2,oauthbearer", metavar="MECHANISMS",
                   help="also start the authorization server; Dovecot (with these SASL mechanisms, "
                        "default xoauth2,oauthbearer) and SMTP then take its tokens")
    a = p.parse_args()
    if a.action == "start":
        start(a.dir, a.owner_pid, a.oauth)
    elif a.action == "stop":
        stop(a.dir)
    elif a.action == "watch":
        watch(a.dir, int(a.rest[0]))
    else:
        deliver(a.dir, a.rest[0], a.rest[1])


if __name__ == "__main__":
    main()
