#pragma once

#include "mail/DownloadLock.h"
#include "mail/TokenSignIn.h"
#include "platform/mail/MailBundle.h"
#include "platform/mail/MailManager.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <thread>

namespace nuvro::mail {

// The first incoming account's connection, TLS, login, LIST and the fetch of its waiting messages
// into files, started on a thread of its own while the download window slides in, so that its
// arrival finds them done. Nothing the user sees comes from here: the work routine takes the
// results on arrival and reports them, the fetch's progress included, as its own. Nothing is
// stored or deleted here. The user's download lock is taken first, so the session never lists a
// mailbox that another run is still emptying.
class EarlyConnection {
public:
    // Nothing when there is no office database, no lock to be had or no incoming account; never
    // throws (whatever fails here fails again, and is reported, in the work routine).
    static std::unique_ptr<EarlyConnection> start();
    ~EarlyConnection(); // waits for the thread; the session ends without deleting anything
    EarlyConnection(const EarlyConnection&) = delete;
    EarlyConnection& operator=(const EarlyConnection&) = delete;

    std::unique_ptr<DownloadLock> takeLock() { return std::move(m_lock); }

    struct Session {
        Session() = default;
        ~Session(); // the files of fetched messages that nobody took are removed
        Session(const Session&) = delete;
        Session& operator=(const Session&) = delete;

        std::unique_ptr<mailcore::MailManager> mailman;
        SignInOutcome signIn; // how the login went, with a password or a token
        qint32 count = -1;    // GetMailboxCount's result, when the login was accepted
        // The waiting messages, in files, when there were some and the fetch went through (on a
        // failure it is empty: the work routine fetches again and reports what fails).
        std::optional<mailcore::MailBundle> fetched;
        QSet<QByteArray> passedOver; // the stored server ids that the fetch did not fetch again
        QList<qint32> percents;      // the fetch's read progress, for the window to show
    };
    // The session for this account (once the thread is done); nothing for any other account.
    std::unique_ptr<Session> take(const QString& host, const QString& login, const QString& password);

private:
    EarlyConnection() = default;
    void join();

    std::unique_ptr<DownloadLock> m_lock;
    QString m_host;
    QString m_login;
    QString m_password;
    std::unique_ptr<TokenSignIn> m_tokens;
    std::unique_ptr<Session> m_session;
    std::thread m_thread;
};

} // namespace nuvro::mail
