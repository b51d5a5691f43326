#pragma once

#include "platform/dataaccess/Settings.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <utility>

namespace nuvro::mail {

// Which server messages (by the id the server keeps for each, UIDL) each incoming account has
// stored, in a table of the program's own, written in the same transaction as the rows. A run cut
// off between its commit and the server's deletions then stores nothing twice: the next run skips
// those messages and deletes them. The table is created where it is missing and the database lets
// the user create it; where it does not, one line in the activity log names the table and the
// statements to run, and the download goes on without it. Its key decides between workstations
// that download one account at once: each message is recorded once.
class StoredServerIds {
public:
    static inline const QString kTable = QStringLiteral("tblNuvroStoredMail");

    StoredServerIds(QSqlDatabase db, data::Dialect dialect);

    bool available() const { return m_available; }
    // The ids stored for the account and not yet known to be deleted from its server.
    QSet<QByteArray> load(const QString& account);
    // Inside the batch, before any of the fetched messages' rows is stored: records their ids for
    // the account and answers those it recorded. An id another workstation recorded first is not
    // among them (that workstation stored the message, so this one skips it); one that workstation
    // is still storing is waited for, at most the lock timeout. Ids are recorded in one order, so
    // two workstations wait on each other's ids rather than deadlock.
    QSet<QByteArray> claim(const QString& account, const QSet<QByteArray>& serverIds);
    // A claimed message's row is stored as msgID; the records name their rows from link() on.
    void stored(const QByteArray& serverId, qint32 msgID);
    // Inside the batch, before its commit.
    void link(const QString& account);
    // Ids the server no longer lists, found so when a run starts: kept until then, since another
    // workstation that listed them before their deletion may still be about to store them.
    void forget(const QString& account, const QSet<QByteArray>& serverIds);

private:
    QSqlDatabase m_db;
    const data::SqlDialect& m_dialect;
    bool m_available = false;
    QList<std::pair<QByteArray, qint32>> m_rows; // stored since the last link()
};

// The account as the table names it: the login at the incoming server.
QString storedMailAccount(const QString& host, const QString& login);

} // namespace nuvro::mail
