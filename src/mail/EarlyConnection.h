#pragma once

#include "mail/DownloadLock.h"
#include "platform/mail/MailManager.h"

#include <QString>
#include <memory>
#include <thread>

namespace nuvro::mail {

// The first incoming account's connection, TLS, login and LIST, started on a thread of its own
// while the download window slides in, so that its arrival finds them done. Nothing the user sees
// comes from here: the work routine takes the results on arrival and reports them as its own.
// The user's download lock is taken first, so the session never lists a mailbox that another
// run is still emptying.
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
        std::unique_ptr<mailcore::MailManager> mailman;
        qint32 verified = 0; // VerifyPopLogin's result
        qint32 count = -1;   // GetMailboxCount's result, when the login was accepted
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
    std::unique_ptr<Session> m_session;
    std::thread m_thread;
};

} // namespace nuvro::mail
