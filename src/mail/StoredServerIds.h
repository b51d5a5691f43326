#pragma once

#include "platform/dataaccess/Settings.h"

#include <QByteArray>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

namespace nuvro::mail {

// Which server messages (by the id the server keeps for each, UIDL) each incoming account has
// stored, in a table of the program's own, written in the same transaction as the rows. A run cut
// off between its commit and the server's deletions then stores nothing twice: the next run skips
// those messages and deletes them. The embedded (SQLite) database gets the table when it lacks it;
// another office database is used only when it already has it, and is otherwise left as it is.
class StoredServerIds {
public:
    static inline const QString kTable = QStringLiteral("tblNuvroStoredMail");

    StoredServerIds(QSqlDatabase db, data::Dialect dialect);

    bool available() const { return m_available; }
    // The ids stored for the account and not yet known to be deleted from its server.
    QSet<QByteArray> load(const QString& account);
    // Inside the batch that stores the message's row.
    void record(const QString& account, const QByteArray& serverId, qint32 msgID);
    // Ids the server no longer holds (deleted, by this run or one that ended before it could say so).
    void forget(const QString& account, const QSet<QByteArray>& serverIds);

private:
    QSqlDatabase m_db;
    bool m_available = false;
};

// The account as the table names it: the login at the incoming server.
QString storedMailAccount(const QString& host, const QString& login);

} // namespace nuvro::mail
