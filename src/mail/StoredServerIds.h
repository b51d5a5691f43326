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
    // Inside the batch, before a message's row is stored: the point that record() goes back to.
    void beginMessage();
    // Inside the batch, after the message's row msgID is stored. False when the message is
    // recorded already (another workstation stored it first): its row is then taken back (to the
    // point of beginMessage, or deleted where the database has no such points).
    bool record(const QString& account, const QByteArray& serverId, qint32 msgID);
    // Ids the server no longer lists, found so when a run starts: kept until then, since another
    // workstation that listed them before their deletion may still be about to store them.
    void forget(const QString& account, const QSet<QByteArray>& serverIds);

private:
    QSqlDatabase m_db;
    const data::SqlDialect& m_dialect;
    bool m_available = false;
    bool m_marked = false; // a savepoint stands before the current message's row
};

// The account as the table names it: the login at the incoming server.
QString storedMailAccount(const QString& host, const QString& login);

} // namespace nuvro::mail
