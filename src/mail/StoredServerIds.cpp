#include "mail/StoredServerIds.h"

#include "common/ActivityLog.h"
#include "platform/dataaccess/ExecPrepared.h"
#include "platform/dataaccess/OdbcServerName.h"

#include <QSqlError>
#include <QSqlQuery>

namespace nuvro::mail {

namespace {

const QString kSource = QStringLiteral("StoredServerIds");

// The administrator's statements for each server, in the program's documentation.
QString statementsFile(const data::SqlDialect& dialect) {
    switch (dialect.kind()) {
    case data::Dialect::PostgreSQL:
        return QStringLiteral("docs/sql/postgresql.sql");
    case data::Dialect::MySQL:
        return QStringLiteral("docs/sql/mariadb.sql");
    case data::Dialect::SQLServer:
        return QStringLiteral("docs/sql/sqlserver.sql");
    case data::Dialect::SQLite:
    case data::Dialect::Access:
        break;
    }
    return {};
}

void logUnusableTable(const data::SqlDialect& dialect, QString why) {
    why.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString file = statementsFile(dialect);
    try {
        WriteLog(QStringLiteral("GetEmails: the table %1 is missing or cannot be used here (%2); %3")
                     .arg(StoredServerIds::kTable, why.trimmed(),
                          file.isEmpty() ? QStringLiteral("have it created")
                                         : QStringLiteral("have the administrator run %1").arg(file)));
    } catch (...) {
    }
}

} // namespace

StoredServerIds::StoredServerIds(QSqlDatabase db, data::Dialect dialect)
    : m_db(std::move(db)), m_dialect(data::SqlDialect::of(dialect)) {
    // Asked of the table itself: a driver's list of tables may name those of other databases, and
    // a server may let a login create a table it may not then read (MariaDB has no owners).
    const QString probe = QStringLiteral("SELECT ServerId FROM %1 WHERE 1 = 0").arg(kTable);
    QSqlQuery q(m_db);
    if (q.exec(probe)) {
        m_available = true;
        return;
    }
    m_available = q.exec(m_dialect.createStoredMailTable(kTable)) && q.exec(probe);
    if (!m_available) {
        logUnusableTable(m_dialect, q.lastError().text());
    }
}

QSet<QByteArray> StoredServerIds::load(const QString& account) {
    QSet<QByteArray> ids;
    if (!m_available) {
        return ids;
    }
    QSqlQuery rows = data::execPrepared(
        m_db, QStringLiteral("SELECT ServerId FROM %1 WHERE Account = ?").arg(kTable), {account}, kSource);
    while (rows.next()) {
        ids.insert(rows.value(0).toString().toLatin1());
    }
    return ids;
}

void StoredServerIds::beginMessage() {
    const QString sql = m_dialect.savepoint(QStringLiteral("nuvro_message"));
    m_marked = m_available && !sql.isEmpty() && QSqlQuery(m_db).exec(sql);
}

bool StoredServerIds::record(const QString& account, const QByteArray& serverId, qint32 msgID) {
    if (!m_available || serverId.isEmpty()) {
        return true;
    }
    const QSqlQuery insert = data::execPrepared(
        m_db,
        m_dialect.insertIfAbsent(
            kTable, {QStringLiteral("Account"), QStringLiteral("ServerId"), QStringLiteral("msgID")}),
        {account, QString::fromLatin1(serverId), msgID}, kSource);
    if (insert.numRowsAffected() != 0) {
        return true;
    }
    // Another workstation stored this message first: its row stands, this one goes.
    QSqlQuery back(m_db);
    if (!m_marked || !back.exec(m_dialect.rollbackToSavepoint(QStringLiteral("nuvro_message")))) {
        data::execPrepared(m_db, QStringLiteral("DELETE FROM tblCaseActEmails WHERE msgID = ?"), {msgID},
                           kSource);
    }
    return false;
}

void StoredServerIds::forget(const QString& account, const QSet<QByteArray>& serverIds) {
    if (!m_available || serverIds.isEmpty()) {
        return;
    }
    const bool own = m_db.transaction();
    QSqlQuery remove(m_db);
    remove.prepare(data::preparedText(
        m_db, QStringLiteral("DELETE FROM %1 WHERE Account = ? AND ServerId = ?").arg(kTable)));
    for (const QByteArray& id : serverIds) {
        data::execBound(remove, {account, QString::fromLatin1(id)}, kSource);
    }
    if (own) {
        m_db.commit();
    }
}

QString storedMailAccount(const QString& host, const QString& login) {
    return login + QLatin1Char('@') + host.trimmed().toLower();
}

} // namespace nuvro::mail
