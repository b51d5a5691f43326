#include "mail/StoredServerIds.h"

#include "platform/dataaccess/ExecPrepared.h"

#include <QSqlQuery>

namespace nuvro::mail {

namespace {

const QString kSource = QStringLiteral("StoredServerIds");

} // namespace

StoredServerIds::StoredServerIds(QSqlDatabase db, data::Dialect dialect) : m_db(std::move(db)) {
    if (m_db.tables().contains(kTable, Qt::CaseInsensitive)) {
        m_available = true;
    } else if (dialect == data::Dialect::SQLite) {
        QSqlQuery create(m_db);
        m_available = create.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (Account TEXT NOT NULL, "
                                                 "ServerId TEXT NOT NULL, msgID INTEGER, "
                                                 "PRIMARY KEY (Account, ServerId))")
                                      .arg(kTable));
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

void StoredServerIds::record(const QString& account, const QByteArray& serverId, qint32 msgID) {
    if (!m_available || serverId.isEmpty()) {
        return;
    }
    data::execPrepared(
        m_db, QStringLiteral("INSERT INTO %1 (Account, ServerId, msgID) VALUES (?, ?, ?)").arg(kTable),
        {account, QString::fromLatin1(serverId), msgID}, kSource);
}

void StoredServerIds::forget(const QString& account, const QSet<QByteArray>& serverIds) {
    if (!m_available || serverIds.isEmpty()) {
        return;
    }
    const bool own = m_db.transaction();
    QSqlQuery remove(m_db);
    remove.prepare(QStringLiteral("DELETE FROM %1 WHERE Account = ? AND ServerId = ?").arg(kTable));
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
