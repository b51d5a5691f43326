#include "mail/StoredServerIds.h"

#include "common/ActivityLog.h"
#include "platform/dataaccess/ExecPrepared.h"
#include "platform/dataaccess/PreparedText.h"
#include "platform/error/Error.h"

#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <utility>

namespace nuvro::mail {

namespace {

const QString kSource = QStringLiteral("StoredServerIds");
// Rows a statement writes at most where one statement takes many.
constexpr qsizetype kRowsPerStatement = 100;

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

QSet<QByteArray> StoredServerIds::claim(const QString& account, const QSet<QByteArray>& serverIds) {
    QSet<QByteArray> claimed;
    if (!m_available || serverIds.isEmpty()) {
        return claimed;
    }
    QList<QByteArray> ids(serverIds.begin(), serverIds.end());
    std::sort(ids.begin(), ids.end());
    const QStringList columns{QStringLiteral("Account"), QStringLiteral("ServerId")};
    QSqlQuery each(m_db);
    bool eachPrepared = false;
    for (qsizetype from = 0; from < ids.size(); from += kRowsPerStatement) {
        const QList<QByteArray> part = ids.mid(from, kRowsPerStatement);
        QVariantList values;
        for (const QByteArray& id : part) {
            values << account << QString::fromLatin1(id);
        }
        // Where the server answers which rows it inserted, a part goes in one statement.
        if (const QString many =
                m_dialect.insertManyIfAbsent(kTable, columns, part.size(), QStringLiteral("ServerId"));
            !many.isEmpty()) {
            QSqlQuery q = data::execPrepared(m_db, many, values, kSource);
            while (q.next()) {
                claimed.insert(q.value(0).toString().toLatin1());
            }
            continue;
        }
        if (!std::exchange(eachPrepared, true) &&
            !each.prepare(data::preparedText(m_db, m_dialect.insertIfAbsent(kTable, columns)))) {
            throw Error(errnum::DatabaseError, kSource, each.lastError().text());
        }
        for (const QByteArray& id : part) {
            data::execBound(each, {account, QString::fromLatin1(id)}, kSource);
            if (each.numRowsAffected() != 0) {
                claimed.insert(id);
            }
        }
    }
    return claimed;
}

void StoredServerIds::stored(const QByteArray& serverId, qint32 msgID) {
    if (m_available && !serverId.isEmpty()) {
        m_rows.append({serverId, msgID});
    }
}

void StoredServerIds::link(const QString& account) {
    const QList<std::pair<QByteArray, qint32>> rows = std::exchange(m_rows, {});
    if (!m_available || rows.isEmpty()) {
        return;
    }
    // The batch's own records are written again with their rows' keys: the login may insert and
    // delete records, not change them.
    const QStringList columns{QStringLiteral("Account"), QStringLiteral("ServerId"), QStringLiteral("msgID")};
    QSqlQuery each(m_db);
    bool eachPrepared = false;
    for (qsizetype from = 0; from < rows.size(); from += kRowsPerStatement) {
        const auto part = rows.mid(from, kRowsPerStatement);
        QVariantList ids{account};
        QVariantList values;
        for (const auto& [id, msgID] : part) {
            ids << QString::fromLatin1(id);
            values << account << QString::fromLatin1(id) << msgID;
        }
        data::execPrepared(
            m_db,
            QStringLiteral("DELETE FROM %1 WHERE Account = ? AND ServerId IN (%2)")
                .arg(kTable, QStringList(part.size(), QStringLiteral("?")).join(QStringLiteral(", "))),
            ids, kSource);
        if (const QString many = m_dialect.insertMany(kTable, columns, part.size()); !many.isEmpty()) {
            data::execPrepared(m_db, many, values, kSource);
            continue;
        }
        if (!std::exchange(eachPrepared, true) &&
            !each.prepare(data::preparedText(m_db, QStringLiteral("INSERT INTO %1 (%2) VALUES (?, ?, ?)")
                                                       .arg(kTable, columns.join(QStringLiteral(", ")))))) {
            throw Error(errnum::DatabaseError, kSource, each.lastError().text());
        }
        for (qsizetype i = 0; i < values.size(); i += 3) {
            data::execBound(each, values.mid(i, 3), kSource);
        }
    }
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
