/*
 * Does the first account's sign-in and fetch ahead of the work routine. start() takes the lock,
 * reads the account and the stored ids, and fills the session on the calling thread; only then
 * does its thread sign in, count and fetch. Until join() returns the session belongs to that
 * thread, so take() and the destructor both wait before they touch it. A failure while starting
 * gives no object at all, while a failed fetch leaves a session without messages.
 */
#include "mail/EarlyConnection.h"

#include "common/Globals.h"
#include "mail/AccountQueries.h"
#include "mail/FieldText.h"
#include "mail/MailSettings.h"
#include "mail/StoredMessage.h"
#include "mail/StoredServerIds.h"
#include "platform/dataaccess/NuvroJumper.h"

#include <QDir>
#include <QFile>

namespace nuvro::mail {

namespace {

void fetchWaiting(EarlyConnection::Session& session, const QString& folder) {
    // The handler refers to session.percents, so it is taken off again below, after a failed fetch
    // too; whatever the mail manager does later then adds nothing to the list.
    session.mailman->OnReadPercentDone(
        [&percents = session.percents](qint32 percent, qint32&) { percents.append(percent); });
    try {
        session.fetched = session.mailman->FetchAll(folder, session.passedOver);
    } catch (...) {
        session.fetched.reset(); // the failed fetch removed its files and ended the session
    }
    session.mailman->OnReadPercentDone({});
}

} // namespace

EarlyConnection::Session::~Session() {
    for (qint32 i = 0; fetched && i < fetched->MessageCount(); ++i) {
        QFile::remove(fetched->GetMessage(i).FilePath());
    }
}

std::unique_ptr<EarlyConnection> EarlyConnection::start() {
    try {
        const Globals& g = globals();
        if (!g.gJumper) {
            return nullptr;
        }
        data::NuvroJumper& db = *g.gJumper;
        const QString folder = emlFolder(g.gDirShared);
        if (!QDir().mkpath(folder)) {
            return nullptr;
        }
        // The constructor is private, which make_unique could not reach.
        std::unique_ptr<EarlyConnection> early(new EarlyConnection);
        early->m_lock = std::make_unique<DownloadLock>(folder, g.gUserName);
        if (!early->m_lock->held()) {
            return nullptr;
        }
        const auto accounts = db.ExecuteNonQuery(downloadAccountQuery(g.gUserName, db.bSettings().dialect));
        // Rows whose EmailPOP3 is Null or empty are passed over; the first row with a host is the
        // account used.
        while (!accounts->Eof() && fieldText(*accounts, QStringLiteral("EmailPOP3")).isEmpty()) {
            accounts->MoveNext();
        }
        // Without such a row the object is still returned: it holds the lock for takeLock(), and
        // take() gives nothing.
        if (!accounts->Eof()) {
            early->m_host = fieldText(*accounts, QStringLiteral("EmailPOP3"));
            early->m_login = fieldText(*accounts, QStringLiteral("EmailLogin"));
            early->m_password = fieldText(*accounts, QStringLiteral("EmailPws"));
            early->m_session = std::make_unique<Session>();
            auto& mailman = early->m_session->mailman;
            mailman = std::make_unique<mailcore::MailManager>();
            applyMailSettings(*mailman, db.bSettings());
            mailman->SetPopHost(early->m_host);
            mailman->SetPopUsername(early->m_login);
            early->m_tokens = std::make_unique<TokenSignIn>(db.bSettings());
            // Read before the thread starts, since a database connection belongs to the thread
            // that made it.
            StoredServerIds records(db.database(), db.bSettings().dialect);
            if (records.available()) {
                early->m_session->passedOver = records.load(storedMailAccount(early->m_host, early->m_login));
            }
            // The raw pointer stays good when the unique_ptr is moved, and the destructor joins
            // before the object goes.
            early->m_thread = std::thread([early = early.get(), folder] {
                Session& session = *early->m_session;
                session.signIn = early->m_tokens->signInPop(*session.mailman, early->m_host, early->m_login,
                                                            early->m_password);
                if (session.signIn.ok) {
                    session.count = session.mailman->GetMailboxCount();
                }
                // A refused login leaves count at -1 and an empty mailbox gives 0; neither starts
                // a fetch.
                if (session.count > 0) {
                    fetchWaiting(session, folder);
                }
            });
        }
        accounts->Close();
        return early;
    } catch (...) {
        return nullptr;
    }
}

// Joining comes before the members are destroyed: the thread still uses the session and the
// tokens, and destroying a joinable std::thread ends the process.
EarlyConnection::~EarlyConnection() {
    join();
}

void EarlyConnection::join() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

// A mismatch leaves the session here, to be cleaned up with this object; a match moves it out, so
// a second call gives nothing.
std::unique_ptr<EarlyConnection::Session> EarlyConnection::take(const QString& host, const QString& login,
                                                                const QString& password) {
    join();
    if (!m_session || host != m_host || login != m_login || password != m_password) {
        return nullptr;
    }
    return std::move(m_session);
}

} // namespace nuvro::mail
