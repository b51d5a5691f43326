#!/usr/bin/python3
"""Copies the rows of an embedded office database (SQLite) into a database of a test server
(tools/dbservers) that has the office schema, so both hold the same office:

    load_office.py SERVER_DIR OFFICE_DB DATABASE

Rows go in through the server's own bulk load (COPY, LOAD DATA), the server's statistics are
brought up to date, and the keys the server hands out next follow the loaded ones.
"""

import os
import sqlite3
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "dbservers"))
import dbservers  # noqa: E402

TABLES = {
    "tblBankActKind": ["ActKindID", "ActKindSugID", "ActKindTeur"],
    "tblCustomer": ["CustomerID", "Lname", "Pname"],
    "tblCase": ["CaseID", "CaseNum", "CustomerID"],
    "tblCaseAct": ["ActID", "ActKindID", "CaseID", "Lsender", "LReciver", "ActTeur", "ActDoneFlag", "ActInvite",
                   "ActAlarm", "ActAlarmDate", "ActAlarmTime"],
    "tblCaseActInvites": ["ActID", "Oname"],
    "tblBankOwner": ["Oid", "OwenrName"],
    "tblBankOwnerEmail": ["EmailID", "Oid", "EmailAddress", "EmailOG", "EmailPOP3", "EmailLogin", "EmailPws",
                          "OGPort", "OGSSL"],
}
IDENTITY = {"tblCustomer": "CustomerID", "tblCase": "CaseID", "tblCaseAct": "ActID", "tblBankOwner": "Oid",
            "tblBankOwnerEmail": "EmailID"}


def field(value):
    if value is None:
        return "\\N"
    return (str(value).replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r"))


def export(office, folder):
    db = sqlite3.connect(office)
    files = {}
    for table, columns in TABLES.items():
        path = os.path.join(folder, f"{table}.tsv")
        with open(path, "w", encoding="utf-8") as out:
            for row in db.execute(f"SELECT {', '.join(columns)} FROM {table}"):
                out.write("\t".join(field(v) for v in row) + "\n")
        files[table] = path
    return files


def main():
    base, office, database = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
    server, env = dbservers.server_of(base)
    with tempfile.TemporaryDirectory(dir=base) as folder:
        files = export(office, folder)
        if env["KIND"] == "postgresql":
            script = "".join(f"\\copy {t} ({', '.join(c)}) FROM '{files[t]}'\n" for t, c in TABLES.items())
            script += "".join(f"SELECT setval(pg_get_serial_sequence('{t.lower()}', '{k.lower()}'), "
                              f"(SELECT COALESCE(MAX({k}), 0) + 1 FROM {t}), false);\n" for t, k in IDENTITY.items())
            script += "ANALYZE;\n"
        else:
            script = "SET foreign_key_checks = 0;\nSET unique_checks = 0;\n"
            script += "".join(f"LOAD DATA LOCAL INFILE '{files[t]}' INTO TABLE {t} CHARACTER SET utf8mb4 "
                              f"({', '.join(c)});\n" for t, c in TABLES.items())
            script += "".join(f"ANALYZE TABLE {t};\n" for t in TABLES)
        server.sql(env, database, script)


if __name__ == "__main__":
    main()
