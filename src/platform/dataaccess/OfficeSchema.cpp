#include "platform/dataaccess/OfficeSchema.h"

#include "platform/error/Error.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace nuvro::data {

QStringList officeSchemaStatements() {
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
        // order, and an invitation is checked against the small index of open alarms. Names
        // compare without regard to letter case, so the name columns are indexed that way.
        QStringLiteral("CREATE INDEX IF NOT EXISTS ixCaseActAlarmSenderNoCase ON tblCaseAct "
                       "(Lsender COLLATE NOCASE, ActAlarmDate, ActAlarmTime) "
                       "WHERE ActAlarm = 1 AND IFNULL(ActDoneFlag, 0) = 0"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS ixCaseActAlarmReceiverNoCase ON tblCaseAct "
                       "(LReciver COLLATE NOCASE, ActAlarmDate, ActAlarmTime) "
                       "WHERE ActAlarm = 1 AND IFNULL(ActDoneFlag, 0) = 0"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS ixCaseActOpenAlarm ON tblCaseAct "
                       "(ActID, ActAlarmDate, ActAlarmTime, ActKindID) WHERE ActAlarm = 1 AND "
                       "IFNULL(ActDoneFlag, 0) = 0"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS ixCaseActInvitesOnameNoCase ON tblCaseActInvites "
                       "(Oname COLLATE NOCASE, ActID)"),
        QStringLiteral(
            "CREATE INDEX IF NOT EXISTS ixBankOwnerNameNoCase ON tblBankOwner (OwenrName COLLATE NOCASE)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS ixBankOwnerEmailOid ON tblBankOwnerEmail (Oid)"),
    };
}

QStringList officeSchemaObjectNames() {
    static const QRegularExpression name(QStringLiteral("IF NOT EXISTS (\\w+)"));
    QStringList names;
    for (const QString& statement : officeSchemaStatements()) {
        names.append(name.match(statement).captured(1));
    }
    return names;
}

bool officeSchemaComplete(QSqlDatabase& db) {
    const QStringList names = officeSchemaObjectNames();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name IN (%1)")
                  .arg(QStringList(names.size(), QStringLiteral("?")).join(QLatin1Char(','))));
    for (const QString& n : names) {
        q.addBindValue(n);
    }
    return q.exec() && q.next() && q.value(0).toLongLong() == names.size();
}

QStringList obsoleteOfficeIndexes() {
    return {
        QStringLiteral("ixCaseActAlarmSender"),
        QStringLiteral("ixCaseActAlarmReceiver"),
        QStringLiteral("ixCaseActInvitesOname"),
        QStringLiteral("ixBankOwnerName"),
    };
}

void createOfficeSchema(QSqlDatabase& db) {
    QStringList statements = officeSchemaStatements();
    // Earlier versions indexed the names letter case and all; nothing uses those indexes now,
    // and every write to the table would still keep them up to date.
    for (const QString& name : obsoleteOfficeIndexes()) {
        statements << QStringLiteral("DROP INDEX IF EXISTS %1").arg(name);
    }
    for (const QString& statement : statements) {
        QSqlQuery q(db);
        if (!q.exec(statement)) {
            throw Error(errnum::DatabaseError, QStringLiteral("OfficeSchema"), q.lastError().text());
        }
    }
}

} // namespace nuvro::data
