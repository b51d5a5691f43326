#!/usr/bin/python3
"""Throw-away database servers for the tests and benchmarks: PostgreSQL or MariaDB from Debian
(Debian 12: PostgreSQL 15, MariaDB 10.11; Debian 13: PostgreSQL 17, MariaDB 11.8), on 127.0.0.1,
on a free port, in a folder of their own, with TLS from a test CA and the office schema in the
server's own types.

    dbservers.py start DIR postgresql|mariadb [--owner-pid PID] [--durable]
    dbservers.py stop DIR                 stop the server and its watchdog; nothing of it stays running
    dbservers.py halt DIR                 stop the server only (restart brings it back)
    dbservers.py kill DIR                 kill -9 the server and every process of it
    dbservers.py restart DIR              start a stopped or killed server again (same port, same data)
    dbservers.py createdb DIR NAME [--truth boolean|integer] [--dates typed|text] [--own-table] [--empty]
    dbservers.py sql DIR DATABASE         run the SQL on standard input as the administrator and print
                                          the rows, tab-separated, without a header

`start` writes DIR/server.env (KEY=VALUE lines) and creates the database `office` with the office
schema. With --owner-pid, a watchdog stops the server once that process is gone, so a crashed test
leaves nothing running. --durable keeps every commit on disk (for benchmarks); tests run without.
"""

import argparse
import os
import pwd
import secrets
import shutil
import signal
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON = "/usr/bin/python3"


def postgresql_bin():
    """The bin folder of the release's PostgreSQL (each release has one major version; the newest
    wins where several are installed)."""
    root = "/usr/lib/postgresql"
    try:
        versions = [v for v in os.listdir(root) if v.isdigit() and os.path.exists(f"{root}/{v}/bin/initdb")]
    except OSError:
        versions = []
    return f"{root}/{max(versions, key=int)}/bin" if versions else f"{root}/VERSION/bin"


PG_BIN = postgresql_bin()

sys.path.insert(0, os.path.join(HERE, "..", "mailservers"))
from mailservers import make_certs  # noqa: E402  the test CA the mail servers use too

# Login roles: the administrator, the program's own login with only the grants it needs, and a
# login that may also create tables.
ADMIN = "nuvro_admin"
APP = "nuvro_app"
OWNER = "nuvro_owner"

# What an office installs for each server (the message names the package when it is missing).
NEEDS = {
    "postgresql": [(f"{PG_BIN}/initdb", "postgresql"), (f"{PG_BIN}/pg_ctl", "postgresql"),
                   (f"{PG_BIN}/psql", "postgresql")],
    "mariadb": [("/usr/sbin/mariadbd", "mariadb-server"), ("/usr/bin/mariadb-install-db", "mariadb-server"),
                ("/usr/bin/mariadb", "mariadb-client")],
}

# Tables the program reads, and what it writes.
READ_TABLES = ["tblBankActKind", "tblCustomer", "tblCase", "tblCaseAct", "tblCaseActInvites", "tblBankOwner",
               "tblBankOwnerEmail"]
ACK_COLUMNS = ["ActAlarm", "ActDoneFlag", "ActAlarmDate", "ActAlarmTime"]
OWN_TABLE = "tblNuvroStoredMail"


def fail(message):
    sys.exit(f"dbservers: {message}")


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_port(port, timeout=60.0, alive=lambda: True):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline and alive():
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                return True
        except OSError:
            time.sleep(0.05)
    return False


def read_env(base):
    env = {}
    with open(os.path.join(base, "server.env")) as f:
        for line in f:
            k, _, v = line.rstrip("\n").partition("=")
            if k:
                env[k] = v
    return env


def write_env(base, env):
    with open(f"{base}/server.env.tmp", "w") as f:
        for k, v in env.items():
            f.write(f"{k}={v}\n")
    os.rename(f"{base}/server.env.tmp", f"{base}/server.env")


def write_secret(path, text):
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "w") as f:
        f.write(text + "\n")


def read_secret(path):
    with open(path) as f:
        return f.readline().rstrip("\n")


def open_parents(base):
    """The postgres user must reach the data folder through its parents: a private parent of ours
    (mktemp -d) gets the traverse bit, nothing more."""
    os.chmod(base, 0o755)
    parent = os.path.dirname(base)
    while parent not in ("/", ""):
        st = os.stat(parent)
        if not st.st_mode & 0o001:
            if st.st_uid != os.geteuid():
                fail(f"{parent} is not open to other users (o+x); the postgres user could not reach {base}")
            os.chmod(parent, (st.st_mode & 0o7777) | 0o001)
        parent = os.path.dirname(parent)


def pid_of(path):
    try:
        with open(path) as f:
            return int(f.readline().strip())
    except (OSError, ValueError):
        return None


def alive(pid):
    if not pid:
        return False
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    # A zombie that no one reaps counts as gone.
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(") ", 1)[1][0] != "Z"
    except (OSError, IndexError):
        return False


def children_of(pid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(") ", 1)[1].split()
        except (OSError, IndexError):
            continue
        if int(fields[1]) == pid:
            found.append(int(entry))
    return found


def kill_tree(pid):
    """Kills a server we started and every process below it. PostgreSQL's processes each lead a
    session of their own, so a process group would not reach them: the server is halted first so
    that it starts no more, then each one is killed."""
    if not alive(pid):
        return
    try:
        os.kill(pid, signal.SIGSTOP)
    except OSError:
        return
    doomed, queue = [pid], [pid]
    while queue:
        below = children_of(queue.pop())
        doomed += below
        queue += below
    for p in doomed:
        try:
            os.kill(p, signal.SIGKILL)
        except OSError:
            pass
    for p in doomed:
        wait_gone(p, 10)


def wait_gone(pid, timeout):
    deadline = time.monotonic() + timeout
    while alive(pid) and time.monotonic() < deadline:
        time.sleep(0.02)
    return not alive(pid)


# ---------------------------------------------------------------------------------------------
# PostgreSQL


class PostgreSQL:
    kind = "postgresql"

    def __init__(self, base):
        self.base = base
        self.root = f"{base}/pg"
        self.data = f"{self.root}/data"
        self.sockets = f"{self.root}/run"
        self.log = f"{self.root}/server.log"

    def as_server_user(self, cmd):
        # initdb and the server refuse root; they run as the postgres user.
        if os.geteuid() == 0:
            return ["runuser", "-u", "postgres", "--"] + cmd
        return cmd

    def server_owner(self):
        if os.geteuid() == 0:
            pw = pwd.getpwnam("postgres")
            return pw.pw_uid, pw.pw_gid
        return os.getuid(), os.getgid()

    def init(self, port, durable, admin_password):
        uid, gid = self.server_owner()
        os.makedirs(self.sockets, exist_ok=True)
        for sub in (self.root, self.sockets):
            os.chown(sub, uid, gid)
        os.chmod(self.sockets, 0o700)
        for name in ("server.crt", "server.key"):
            shutil.copyfile(f"{self.base}/certs/{name}", f"{self.root}/{name}")
            os.chown(f"{self.root}/{name}", uid, gid)
            os.chmod(f"{self.root}/{name}", 0o600)
        pwfile = f"{self.root}/initdb.pw"
        write_secret(pwfile, admin_password)
        os.chown(pwfile, uid, gid)
        cmd = [f"{PG_BIN}/initdb", "-D", self.data, "-U", ADMIN, f"--pwfile={pwfile}", "--auth-local=trust",
               "--auth-host=scram-sha-256", "-E", "UTF8", "--locale=C.UTF-8", "--no-sync", "--no-instructions"]
        proc = subprocess.run(self.as_server_user(cmd), stdin=subprocess.DEVNULL, capture_output=True, text=True)
        os.remove(pwfile)
        if proc.returncode != 0:
            fail("initdb failed: " + (proc.stdout + proc.stderr)[-2000:])
        # Without fsync a commit still reaches the operating system before it returns, so a killed
        # server keeps every committed row; only a crash of the machine could lose them.
        quick = "" if durable else "fsync = off\nfull_page_writes = off\n"
        with open(f"{self.data}/postgresql.auto.conf", "a") as f:
            f.write(f"""listen_addresses = '127.0.0.1'
port = {port}
unix_socket_directories = '{self.sockets}'
unix_socket_permissions = 0700
ssl = on
ssl_cert_file = '{self.root}/server.crt'
ssl_key_file = '{self.root}/server.key'
max_connections = 200
logging_collector = off
log_line_prefix = '%m [%p] %u@%d '
{quick}""")
        # Only the administrator may come in over the socket without a password (the socket's
        # folder is private); every login over TCP gives its password.
        with open(f"{self.data}/pg_hba.conf", "w") as f:
            f.write(f"local all {ADMIN} trust\nhost all all 127.0.0.1/32 scram-sha-256\n")

    def pidfile(self):
        return f"{self.data}/postmaster.pid"

    def launch(self):
        # A killed server's lock file names a process that is gone, or is a zombie that no one has
        # reaped yet, which the server would take for a running one.
        pid = pid_of(self.pidfile())
        if pid and not alive(pid):
            os.remove(self.pidfile())
            for name in os.listdir(self.sockets):
                os.remove(os.path.join(self.sockets, name))
        # pg_ctl starts the server in a session of its own; -w waits until it takes connections.
        cmd = [f"{PG_BIN}/pg_ctl", "-D", self.data, "-l", self.log, "-w", "-t", "60", "start"]
        proc = subprocess.run(self.as_server_user(cmd), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True)
        return proc.returncode == 0

    def stop(self):
        pid = pid_of(self.pidfile())
        if not alive(pid):
            if pid and self.launch():
                # Killed earlier: its shared memory is still there, and only the server itself
                # knows to remove it, as it starts.
                self.stop()
            return
        # Immediate: no checkpoint (nothing here is kept), but the server still removes its shared
        # memory on the way out.
        cmd = [f"{PG_BIN}/pg_ctl", "-D", self.data, "-m", "immediate", "-w", "-t", "20", "stop"]
        subprocess.run(self.as_server_user(cmd), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        if not wait_gone(pid, 20):
            kill_tree(pid)

    def kill(self):
        kill_tree(pid_of(self.pidfile()))

    def running(self):
        return alive(pid_of(self.pidfile()))

    def psql(self, env, database, sql, capture=True):
        cmd = [f"{PG_BIN}/psql", "-X", "-q", "-A", "-t", "-F", "\t", "-v", "ON_ERROR_STOP=1", "-h", self.sockets,
               "-p", env["PORT"], "-U", ADMIN, "-d", database]
        proc = subprocess.run(cmd, input=sql, capture_output=True, text=True)
        if proc.returncode != 0:
            fail(f"SQL on {database} failed: {proc.stderr.strip()[-2000:]}")
        return proc.stdout

    def sql(self, env, database, sql):
        return self.psql(env, database, sql)

    def setup_roles(self, env):
        app, owner = read_secret(env["APP_PASSWORD_FILE"]), read_secret(env["OWNER_PASSWORD_FILE"])
        self.psql(env, "postgres", f"""
CREATE ROLE {APP} LOGIN PASSWORD '{app}';
CREATE ROLE {OWNER} LOGIN PASSWORD '{owner}';
""")

    def create_database(self, env, name, truth, dates, own_table, empty):
        self.psql(env, "postgres", f"CREATE DATABASE {name} TEMPLATE template0 ENCODING 'UTF8';")
        if empty:
            return
        self.psql(env, name, pg_schema(truth, dates, own_table))


def pg_schema(truth, dates, own_table):
    b, no = ("boolean", "false") if truth == "boolean" else ("smallint", "0")
    d, t = ("date", "time(0)") if dates == "typed" else ("varchar(10)", "varchar(8)")
    name = "varchar(100) COLLATE ci"
    users = f"{APP}, {OWNER}"
    own = ""
    if own_table:
        own = f"""CREATE TABLE {OWN_TABLE} (Account varchar(320) NOT NULL, ServerId varchar(255) NOT NULL,
    msgID integer, PRIMARY KEY (Account, ServerId));
GRANT SELECT, INSERT, DELETE ON {OWN_TABLE} TO {users};
"""
    return f"""
-- User names compare without letter case, as the office's other databases do by default.
CREATE COLLATION ci (provider = icu, locale = 'und-u-ks-level2', deterministic = false);
CREATE TABLE tblBankActKind (ActKindID integer PRIMARY KEY, ActKindSugID integer, ActKindTeur varchar(255));
CREATE TABLE tblCustomer (CustomerID integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
    Lname varchar(100), Pname varchar(100));
CREATE TABLE tblCase (CaseID integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, CaseNum varchar(50),
    CustomerID integer REFERENCES tblCustomer);
CREATE TABLE tblCaseAct (ActID integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
    ActKindID integer NOT NULL REFERENCES tblBankActKind, CaseID integer REFERENCES tblCase,
    Lsender {name}, LReciver {name}, ActTeur text, ActDoneFlag {b} DEFAULT {no}, ActInvite text,
    ActAlarm {b} DEFAULT {no}, ActAlarmDate {d}, ActAlarmTime {t});
CREATE TABLE tblCaseActInvites (ActID integer NOT NULL REFERENCES tblCaseAct, Oname {name} NOT NULL,
    PRIMARY KEY (ActID, Oname));
CREATE TABLE tblBankOwner (Oid integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, OwenrName {name} NOT NULL);
CREATE TABLE tblBankOwnerEmail (EmailID integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
    Oid integer NOT NULL REFERENCES tblBankOwner, EmailAddress varchar(255), EmailOG varchar(255),
    EmailPOP3 varchar(255), EmailLogin varchar(255), EmailPws varchar(255), OGPort varchar(10), OGSSL varchar(10));
CREATE TABLE tblCaseActEmails (msgID integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, msgFrom text,
    msgTo varchar(100), msgSubject text, msgBody text, msgDate varchar(10), msgTime varchar(5),
    msgRead {b} DEFAULT {no}, msgType smallint DEFAULT 0, msgFiles smallint, msgDocPath text);
{INDEXES}
{own}
GRANT SELECT ON {", ".join(READ_TABLES)} TO {users};
GRANT UPDATE ({", ".join(ACK_COLUMNS)}) ON tblCaseAct TO {users};
GRANT SELECT, INSERT, UPDATE ON tblCaseActEmails TO {users};
GRANT CREATE ON SCHEMA public TO {OWNER};
"""


# The office's own indexes: the names the alarms and the accounts are looked up by, in alarm order.
INDEXES = """CREATE INDEX ixCaseActAlarmSender ON tblCaseAct (Lsender, ActAlarmDate, ActAlarmTime);
CREATE INDEX ixCaseActAlarmReceiver ON tblCaseAct (LReciver, ActAlarmDate, ActAlarmTime);
CREATE INDEX ixCaseActAlarmDate ON tblCaseAct (ActAlarmDate, ActAlarmTime);
CREATE INDEX ixCaseActInvitesOname ON tblCaseActInvites (Oname, ActID);
CREATE INDEX ixBankOwnerName ON tblBankOwner (OwenrName);
CREATE INDEX ixBankOwnerEmailOid ON tblBankOwnerEmail (Oid);
"""


# ---------------------------------------------------------------------------------------------
# MariaDB


class MariaDB:
    kind = "mariadb"

    def __init__(self, base):
        self.base = base
        self.root = f"{base}/mariadb"
        self.data = f"{self.root}/data"
        self.cnf = f"{self.root}/my.cnf"
        self.admin_cnf = f"{self.root}/admin.cnf"
        self.socket = f"{self.root}/mariadbd.sock"
        self.log = f"{self.root}/server.log"

    def init(self, port, durable, admin_password):
        os.makedirs(f"{self.root}/tmp", exist_ok=True)
        run_as = "user = root\n" if os.geteuid() == 0 else ""
        quick = "" if durable else "innodb_flush_log_at_trx_commit = 2\ninnodb_doublewrite = 0\n"
        certs = f"{self.base}/certs"
        with open(self.cnf, "w") as f:
            f.write(f"""# Private test instance; nothing here touches the machine's own server.
[mariadbd]
{run_as}datadir = {self.data}
socket = {self.socket}
pid-file = {self.root}/mariadbd.pid
tmpdir = {self.root}/tmp
port = {port}
bind-address = 127.0.0.1
skip-name-resolve
log-error = {self.log}
character-set-server = utf8mb4
collation-server = utf8mb4_unicode_ci
ssl-ca = {certs}/ca.crt
ssl-cert = {certs}/server.crt
ssl-key = {certs}/server.key
max_connections = 200
innodb_buffer_pool_size = 512M
innodb_log_file_size = 64M
{quick}""")
        proc = subprocess.run(["/usr/bin/mariadb-install-db", f"--defaults-file={self.cnf}",
                               "--auth-root-authentication-method=normal", "--skip-test-db"],
                              stdin=subprocess.DEVNULL, capture_output=True, text=True)
        if proc.returncode != 0:
            fail("mariadb-install-db failed: " + (proc.stdout + proc.stderr)[-2000:])
        # Until the administrator exists, root (no password, socket only) sets it up.
        with open(self.admin_cnf, "w") as f:
            f.write(f"[client]\nuser = root\nsocket = {self.socket}\n")
        os.chmod(self.admin_cnf, 0o600)
        self.pending_admin_password = admin_password

    def pidfile(self):
        return f"{self.root}/mariadbd.pid"

    def launch(self):
        # The daemon keeps its standard output open, so it goes to a file, not a pipe.
        with open(f"{self.root}/mariadbd.out", "a") as out:
            proc = subprocess.Popen(["/usr/sbin/mariadbd", f"--defaults-file={self.cnf}"], stdin=subprocess.DEVNULL,
                                    stdout=out, stderr=out, start_new_session=True)
        with open(f"{self.root}/launch.pid", "w") as f:
            f.write(str(proc.pid))
        port = int(self.conf_value("port"))
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            if proc.poll() is not None:
                return False
            if os.path.exists(self.socket) and wait_port(port, 0.5):
                return True
            time.sleep(0.05)
        return False

    def conf_value(self, key):
        with open(self.cnf) as f:
            for line in f:
                k, _, v = line.partition("=")
                if k.strip() == key:
                    return v.strip()
        return ""

    def server_pid(self):
        return pid_of(f"{self.root}/launch.pid")

    def running(self):
        return alive(self.server_pid())

    def stop(self):
        # Throw-away data: no shutdown of InnoDB needed, and nothing else of it stays behind.
        self.kill()

    def kill(self):
        kill_tree(self.server_pid())
        try:
            os.remove(self.socket)
        except OSError:
            pass

    def client(self, database, sql):
        cmd = ["/usr/bin/mariadb", f"--defaults-file={self.admin_cnf}", "--batch", "--skip-column-names",
               "--local-infile=1",
               "--default-character-set=utf8mb4"]
        if database:
            cmd.append(database)
        proc = subprocess.run(cmd, input=sql, capture_output=True, text=True)
        if proc.returncode != 0:
            fail(f"SQL on {database or 'the server'} failed: {proc.stderr.strip()[-2000:]}")
        return proc.stdout

    def sql(self, env, database, sql):
        return self.client(database, sql)

    def setup_roles(self, env):
        admin = read_secret(env["ADMIN_PASSWORD_FILE"])
        app, owner = read_secret(env["APP_PASSWORD_FILE"]), read_secret(env["OWNER_PASSWORD_FILE"])
        statements = [f"CREATE USER '{ADMIN}'@'127.0.0.1' IDENTIFIED BY '{admin}'",
                      f"GRANT ALL PRIVILEGES ON *.* TO '{ADMIN}'@'127.0.0.1' WITH GRANT OPTION",
                      f"ALTER USER 'root'@'localhost' IDENTIFIED BY '{admin}'"]
        for user, password in ((APP, app), (OWNER, owner)):
            statements.append(f"CREATE USER '{user}'@'127.0.0.1' IDENTIFIED BY '{password}'")
        self.client(None, ";\n".join(statements) + ";\n")
        with open(self.admin_cnf, "w") as f:
            f.write(f"[client]\nuser = root\npassword = {admin}\nsocket = {self.socket}\n")

    def create_database(self, env, name, truth, dates, own_table, empty):
        self.client(None, f"CREATE DATABASE {name} CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;")
        if empty:
            return
        self.client(name, maria_schema(name, truth, dates, own_table))


def maria_schema(database, truth, dates, own_table):
    b, no = ("BOOLEAN", "0") if truth == "boolean" else ("INT", "0")
    d, t = ("DATE", "TIME") if dates == "typed" else ("VARCHAR(10)", "VARCHAR(8)")
    users = [f"'{u}'@'127.0.0.1'" for u in (APP, OWNER)]
    table = "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci"
    grants = [f"GRANT SELECT ON {database}.{t_} TO {u}" for t_ in READ_TABLES for u in users]
    grants += [f"GRANT UPDATE ({', '.join(ACK_COLUMNS)}) ON {database}.tblCaseAct TO {u}" for u in users]
    grants += [f"GRANT SELECT, INSERT, UPDATE ON {database}.tblCaseActEmails TO {u}" for u in users]
    grants.append(f"GRANT CREATE ON {database}.* TO '{OWNER}'@'127.0.0.1'")
    own = ""
    if own_table:
        # Server message ids are case-sensitive: they compare byte for byte.
        own = f"""CREATE TABLE {OWN_TABLE} (Account VARCHAR(320) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
    ServerId VARCHAR(255) CHARACTER SET ascii COLLATE ascii_bin NOT NULL, msgID INT,
    PRIMARY KEY (Account, ServerId)) {table};
"""
        grants += [f"GRANT SELECT, INSERT, DELETE ON {database}.{OWN_TABLE} TO {u}" for u in users]
    return f"""
CREATE TABLE tblBankActKind (ActKindID INT PRIMARY KEY, ActKindSugID INT, ActKindTeur VARCHAR(255)) {table};
CREATE TABLE tblCustomer (CustomerID INT AUTO_INCREMENT PRIMARY KEY, Lname VARCHAR(100), Pname VARCHAR(100)) {table};
CREATE TABLE tblCase (CaseID INT AUTO_INCREMENT PRIMARY KEY, CaseNum VARCHAR(50),
    CustomerID INT, FOREIGN KEY (CustomerID) REFERENCES tblCustomer (CustomerID)) {table};
CREATE TABLE tblCaseAct (ActID INT AUTO_INCREMENT PRIMARY KEY, ActKindID INT NOT NULL, CaseID INT,
    Lsender VARCHAR(100), LReciver VARCHAR(100), ActTeur TEXT, ActDoneFlag {b} DEFAULT {no}, ActInvite TEXT,
    ActAlarm {b} DEFAULT {no}, ActAlarmDate {d}, ActAlarmTime {t},
    FOREIGN KEY (ActKindID) REFERENCES tblBankActKind (ActKindID), FOREIGN KEY (CaseID) REFERENCES tblCase (CaseID)) {table};
CREATE TABLE tblCaseActInvites (ActID INT NOT NULL, Oname VARCHAR(100) NOT NULL, PRIMARY KEY (ActID, Oname),
    FOREIGN KEY (ActID) REFERENCES tblCaseAct (ActID)) {table};
CREATE TABLE tblBankOwner (Oid INT AUTO_INCREMENT PRIMARY KEY, OwenrName VARCHAR(100) NOT NULL) {table};
CREATE TABLE tblBankOwnerEmail (EmailID INT AUTO_INCREMENT PRIMARY KEY, Oid INT NOT NULL, EmailAddress VARCHAR(255),
    EmailOG VARCHAR(255), EmailPOP3 VARCHAR(255), EmailLogin VARCHAR(255), EmailPws VARCHAR(255), OGPort VARCHAR(10),
    OGSSL VARCHAR(10), FOREIGN KEY (Oid) REFERENCES tblBankOwner (Oid)) {table};
CREATE TABLE tblCaseActEmails (msgID INT AUTO_INCREMENT PRIMARY KEY, msgFrom TEXT, msgTo VARCHAR(100), msgSubject TEXT,
    msgBody LONGTEXT, msgDate VARCHAR(10), msgTime VARCHAR(5), msgRead {b} DEFAULT {no}, msgType SMALLINT DEFAULT 0,
    msgFiles SMALLINT, msgDocPath TEXT) {table};
{INDEXES}
{own}
{";".join(grants)};
"""


SERVERS = {"postgresql": PostgreSQL, "mariadb": MariaDB}


def server_of(base):
    env = read_env(base)
    return SERVERS[env["KIND"]](base), env


# ---------------------------------------------------------------------------------------------
# Commands


def check_installed(kind):
    missing = sorted({pkg for path, pkg in NEEDS[kind] if not os.access(path, os.X_OK)})
    if missing:
        fail(f"{kind} is not installed here (missing: {', '.join(missing)}); "
             "install the packages of tools/deps/dbservers.txt (tools/install-deps.sh)")


def odbc_drivers(base):
    """The machine's ODBC driver entries, for ODBCSYSINI, without the per-connection log that
    Debian's psqlODBC entry turns on (CommLog=1 writes a file per connection into /tmp, and the
    connection string's CommLog=0 comes too late to stop it)."""
    os.makedirs(f"{base}/odbc", exist_ok=True)
    try:
        with open("/etc/odbcinst.ini") as f:
            lines = f.read().splitlines()
    except OSError:
        lines = []
    sections = {line.strip() for line in lines if line.strip().startswith("[")}
    for wanted, package in (("[PostgreSQL Unicode]", "odbc-postgresql"), ("[MariaDB Unicode]", "odbc-mariadb")):
        if wanted not in sections:
            fail(f"the ODBC driver {wanted} is not installed here (package {package}); "
                 "install the packages of tools/deps/dbservers.txt (tools/install-deps.sh)")
    out = []
    for line in lines:
        key = line.split("=", 1)[0].strip().lower()
        out.append(f"{line.split('=', 1)[0].strip()}=0" if key in ("commlog", "debug") else line)
    with open(f"{base}/odbc/odbcinst.ini", "w") as f:
        f.write("\n".join(out) + "\n")
    return f"{base}/odbc"


def start(base, kind, owner_pid, durable):
    check_installed(kind)
    base = os.path.abspath(base)
    os.makedirs(base, exist_ok=True)
    open_parents(base)
    make_certs(f"{base}/certs")
    odbc = odbc_drivers(base)
    env = {
        "KIND": kind,
        "HOST": "127.0.0.1",
        "PORT": "",
        "DATABASE": "office",
        "CA_FILE": f"{base}/certs/ca.crt",
        "OTHER_CA_FILE": f"{base}/certs/other-ca.crt",
        "ADMIN_USER": ADMIN,
        "ADMIN_PASSWORD_FILE": f"{base}/{ADMIN}.password",
        "APP_USER": APP,
        "APP_PASSWORD_FILE": f"{base}/{APP}.password",
        "OWNER_USER": OWNER,
        "OWNER_PASSWORD_FILE": f"{base}/{OWNER}.password",
        "ODBCSYSINI": odbc,
    }
    for user in (ADMIN, APP, OWNER):
        write_secret(f"{base}/{user}.password", secrets.token_urlsafe(18))
    server = SERVERS[kind](base)
    env["LOG"] = server.log
    # Ports are probed, then bound by the server; another process may take one in between, so retry.
    admin_password = read_secret(env["ADMIN_PASSWORD_FILE"])
    for attempt in range(5):
        port = free_port()
        if attempt:
            shutil.rmtree(server.root, ignore_errors=True)
        server.init(port, durable, admin_password)
        if server.launch():
            break
        server.kill()
    else:
        log = open(server.log, errors="replace").read()[-2000:] if os.path.exists(server.log) else ""
        fail(f"{kind} did not start: {log}")
    env["PORT"] = str(port)
    write_env(base, env)
    if owner_pid:
        watchdog = subprocess.Popen([PYTHON, os.path.abspath(__file__), "watch", base, str(owner_pid)],
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                    start_new_session=True)
        with open(f"{base}/watchdog.pid", "w") as f:
            f.write(str(watchdog.pid))
    try:
        server.setup_roles(env)
        server.create_database(env, "office", "boolean", "typed", False, False)
    except SystemExit:
        stop(base)
        raise


def stop(base, from_watchdog=False):
    base = os.path.abspath(base)
    if not os.path.exists(f"{base}/server.env"):
        return
    server, _env = server_of(base)
    server.stop()
    if not from_watchdog:
        pid = pid_of(f"{base}/watchdog.pid")
        if alive(pid):
            os.kill(pid, signal.SIGTERM)


def halt(base):
    server, _env = server_of(os.path.abspath(base))
    server.stop()


def restart(base):
    server, env = server_of(os.path.abspath(base))
    if server.running():
        server.stop()
    if not server.launch():
        fail(f"{env['KIND']} did not start again: " + open(server.log, errors="replace").read()[-2000:])


def watch(base, owner_pid):
    while alive(owner_pid):
        time.sleep(0.5)
    stop(base, from_watchdog=True)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = p.add_subparsers(dest="action", required=True)
    s = sub.add_parser("start")
    s.add_argument("dir")
    s.add_argument("kind", choices=sorted(SERVERS))
    s.add_argument("--owner-pid", type=int, default=0)
    s.add_argument("--durable", action="store_true")
    for name in ("stop", "halt", "kill", "restart"):
        sub.add_parser(name).add_argument("dir")
    w = sub.add_parser("watch")
    w.add_argument("dir")
    w.add_argument("pid", type=int)
    c = sub.add_parser("createdb")
    c.add_argument("dir")
    c.add_argument("name")
    c.add_argument("--truth", choices=["boolean", "integer"], default="boolean")
    c.add_argument("--dates", choices=["typed", "text"], default="typed")
    c.add_argument("--own-table", action="store_true")
    c.add_argument("--empty", action="store_true")
    q = sub.add_parser("sql")
    q.add_argument("dir")
    q.add_argument("database")
    a = p.parse_args()
    if a.action == "start":
        start(a.dir, a.kind, a.owner_pid, a.durable)
    elif a.action == "stop":
        stop(a.dir)
    elif a.action == "halt":
        halt(a.dir)
    elif a.action == "kill":
        server_of(os.path.abspath(a.dir))[0].kill()
    elif a.action == "restart":
        restart(a.dir)
    elif a.action == "watch":
        watch(a.dir, a.pid)
    elif a.action == "createdb":
        if not a.name.replace("_", "").isalnum():
            fail("a database name is letters, digits and '_'")
        server, env = server_of(os.path.abspath(a.dir))
        server.create_database(env, a.name, a.truth, a.dates, a.own_table, a.empty)
    else:
        server, env = server_of(os.path.abspath(a.dir))
        sys.stdout.write(server.sql(env, a.database, sys.stdin.read()))


if __name__ == "__main__":
    main()
