/*
 * Keeps the tables and indexes of the embedded SQLite database as one list of CREATE statements
 * and derives the rest from it. The object names are cut out of the statement texts, the
 * completeness check counts those names in sqlite_master, and creation runs the statements one by
 * one on the given connection. An object added to the list is therefore created and checked
 * without a second place to edit.
 */
#include "platform/dataaccess/OfficeSchema.h"

#include "platform/error/Error.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace nuvro::data {

QStringList officeSchemaStatements() {
    // The order matters: referenced tables stand before the tables that refer to them, and the
    // indexes come last because CREATE INDEX fails when its table does not exist. IF NOT EXISTS
    // makes a second run harmless, but it also leaves an existing table as it is, even when its
    // column list here has changed.
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS tblBankActKind ("
                       "ActKindID INTEGER PRIMARY KEY, ActKindSugID INTEGER, ActKindTeur TEXT)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS tblCustomer ("
                       "CustomerID INTEGER PRIMARY KEY, Lname TEXT, Pname TEXT)"),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS tblCase ("
            "CaseID INTEGER PRIMARY KEY, CaseNum TEXT, CustomerID INTEGER REFERENCES tblCustomer)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS tblCaseAct ("
                       "ActID INTEGER PRIMARY KEY, ActKindID INTEGER NOT NULL REFERENCES tblBankActKind, "
                       "CaseID INTEGER REFERENCES tblCase, Lsender TEXT, LReciver TEXT, ActTeur TEXT, "
                       "ActDoneFlag INTEGER DEFAULT 0, ActInvite TEXT, ActAlarm INTEGER DEFAULT 0, "
                       "ActAlarmDate TEXT, ActAlarmTime TEXT)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS tblCaseActInvites ("
                       "ActID INTEGER NOT NULL REFERENCES tblCaseAct, Oname TEXT NOT NULL, "
                       "PRIMARY KEY (ActID, Oname))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS tblBankOwner ("
                       "Oid INTEGER PRIMARY KEY, OwenrName TEXT NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS tblBankOwnerEmail ("
                       "EmailID INTEGER PRIMARY KEY, Oid INTEGER NOT NULL REFERENCES tblBankOwner, "
                       "EmailAddress TEXT, EmailOG TEXT, EmailPOP3 TEXT, EmailLogin TEXT, EmailPws TEXT, "
                       "OGPort TEXT, OGSSL TEXT)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS tblCaseActEmails ("
                       "msgID INTEGER PRIMARY KEY AUTOINCREMENT, msgFrom TEXT, msgTo TEXT, msgSubject TEXT, "
                       "msgBody TEXT, msgDate TEXT, msgTime TEXT, msgRead INTEGER DEFAULT 0, "
                       "msgType INTEGER DEFAULT 0, msgFiles INTEGER, msgDocPath TEXT)"),
        // The due-alarm query: each way of being due walks the open alarms of one name in alarm
        // order, and an invitation is checked against the small index of open alarms.
        QStringLiteral(
            "CREATE INDEX IF NOT EXISTS ixCaseActAlarmSender ON tblCaseAct "
            "(Lsender, ActAlarmDate, ActAlarmTime) WHERE ActAlarm = 1 AND IFNULL(ActDoneFlag, 0) = 0"),
        QStringLiteral(
            "CREATE INDEX IF NOT EXISTS ixCaseActAlarmReceiver ON tblCaseAct "
            "(LReciver, ActAlarmDate, ActAlarmTime) WHERE ActAlarm = 1 AND IFNULL(ActDoneFlag, 0) = 0"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS ixCaseActOpenAlarm ON tblCaseAct "
                       "(ActID, ActAlarmDate, ActAlarmTime, ActKindID) WHERE ActAlarm = 1 AND "
                       "IFNULL(ActDoneFlag, 0) = 0"),
        QStringLiteral(
            "CREATE INDEX IF NOT EXISTS ixCaseActInvitesOname ON tblCaseActInvites (Oname, ActID)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS ixBankOwnerName ON tblBankOwner (OwenrName)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS ixBankOwnerEmailOid ON tblBankOwnerEmail (Oid)"),
    };
}

QStringList officeSchemaObjectNames() {
    // Relies on the exact spelling with single spaces. "CREATE INDEX IF NOT EXISTS ixBankOwnerName
    // ON ..." gives ixBankOwnerName.
    static const QRegularExpression name(QStringLiteral("IF NOT EXISTS (\\w+)"));
    QStringList names;
    for (const QString& statement : officeSchemaStatements()) {
        // A statement without that phrase would add an empty name, which officeSchemaComplete
        // would count as a missing object.
        names.append(name.match(statement).captured(1));
    }
    return names;
}

bool officeSchemaComplete(QSqlDatabase& db) {
    const QStringList names = officeSchemaObjectNames();
    QSqlQuery q(db);
    // One placeholder for each name: three names would give IN (?,?,?).
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name IN (%1)")
                  .arg(QStringList(names.size(), QStringLiteral("?")).join(QLatin1Char(','))));
    for (const QString& n : names) {
        q.addBindValue(n);
    }
    // Tables and indexes share one namespace in SQLite, so a name is not counted twice among them.
    // A failed query gives false, just as a missing object does.
    return q.exec() && q.next() && q.value(0).toLongLong() == names.size();
}

void createOfficeSchema(QSqlDatabase& db) {
    for (const QString& statement : officeSchemaStatements()) {
        QSqlQuery q(db);
        // No transaction is opened here, so statements that ran before a failure stay in effect
        // unless the caller has one open. A later call skips them and goes on.
        if (!q.exec(statement)) {
            throw Error(errnum::DatabaseError, QStringLiteral("OfficeSchema"), q.lastError().text());
        }
    }
}

} // namespace nuvro::data
