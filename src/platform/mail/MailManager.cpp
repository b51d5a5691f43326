#include "platform/mail/MailManager.h"

#include "platform/common/Error.h"
#include "platform/mail/CurlEasy.h"
#include "platform/mail/MailEndpoints.h"
#include "platform/mail/MimeText.h"

#include <QList>
#include <limits>

namespace nuvro::mailcore {

namespace {

// Component failures carry a number in the range users know from components (vbObjectError + 1).
constexpr qint32 kMailError = -2147221504 + 1;

} // namespace

struct MailManager::Impl {
    QString smtpHost;
    qint32 smtpPort = 0;
    QString smtpUser;
    QString smtpPassword;
    bool smtpSsl = false;
    bool startTls = false;

    QString popHost;
    QString popUser;
    QString popPassword;

    QString caFile;
    QStringList connectTo;
    PercentDoneHandler onSend;
    PercentDoneHandler onRead;
    QString lastError;

    // The POP3 session: one handle, one connection, from the first command to QUIT.
    std::unique_ptr<CurlEasy> pop;
    std::optional<Endpoint> popEndpoint;
    // Message numbers of the last fetch, valid only on the connection that fetched them.
    QList<qint64> fetched;

    bool fail(const QString& text) {
        lastError = text;
        return false;
    }

    CurlEasy::Settings settings(const Endpoint& endpoint, const QString& user, const QString& password,
                                const char* protocols) const {
        CurlEasy::Settings s;
        s.endpoint = endpoint;
        s.user = user;
        s.password = password;
        s.caFile = caFile;
        s.connectTo = connectTo;
        s.protocols = protocols;
        return s;
    }

    // Opens the POP3 handle when there is none; false (with the reason) when the host is unusable.
    bool ensurePop() {
        if (pop)
            return true;
        popEndpoint = nuvro::mailcore::popEndpoint(popHost);
        if (!popEndpoint)
            return fail(
                QStringLiteral("The incoming mail server \"%1\" is not a host name with an optional port.")
                    .arg(popHost));
        pop = std::make_unique<CurlEasy>(settings(*popEndpoint, popUser, popPassword, "pop3,pop3s"));
        return true;
    }

    void endPop() {
        fetched.clear();
        pop.reset(); // libcurl says QUIT on a live connection; nothing was marked for deletion
    }

    QString popFailure(const QString& doing, const CurlEasy::Result& result) const {
        return doing + QStringLiteral(" at the incoming mail server %1:%2 failed: %3")
                           .arg(popEndpoint ? popEndpoint->host : popHost)
                           .arg(popEndpoint ? popEndpoint->port : 0)
                           .arg(result.explanation);
    }

    // LIST: message numbers and sizes; nothing on failure.
    std::optional<QList<QPair<qint64, qint64>>> list() {
        const CurlEasy::Result result = pop->request(QString(), nullptr);
        if (!result.ok) {
            fail(popFailure(QStringLiteral("Listing the messages"), result));
            return std::nullopt;
        }
        QList<QPair<qint64, qint64>> entries;
        for (const QByteArray& line : result.body.split('\n')) {
            const QList<QByteArray> fields = line.trimmed().split(' ');
            bool okNumber = false;
            bool okSize = false;
            if (fields.size() < 2)
                continue;
            const qint64 number = fields.at(0).toLongLong(&okNumber);
            const qint64 size = fields.at(1).toLongLong(&okSize);
            if (okNumber && okSize)
                entries.append({number, size});
        }
        return entries;
    }
};

MailManager::MailManager() : d(std::make_unique<Impl>()) {}
MailManager::~MailManager() = default;

void MailManager::SetSmtpHost(const QString& host) {
    d->smtpHost = host;
}
void MailManager::SetSmtpPort(qint32 port) {
    d->smtpPort = port;
}
void MailManager::SetSmtpUsername(const QString& user) {
    d->smtpUser = user;
}
void MailManager::SetSmtpPassword(const QString& password) {
    d->smtpPassword = password;
}
void MailManager::SetSmtpSsl(bool on) {
    d->smtpSsl = on;
}
void MailManager::SetStartTls(bool on) {
    d->startTls = on;
}

// A new incoming account ends the session of the old one (without deleting anything).
void MailManager::SetPopHost(const QString& hostAndPort) {
    d->endPop();
    d->popHost = hostAndPort;
}
void MailManager::SetPopUsername(const QString& user) {
    d->endPop();
    d->popUser = user;
}
void MailManager::SetPopPassword(const QString& password) {
    d->endPop();
    d->popPassword = password;
}

void MailManager::SetCaFile(const QString& path) {
    d->endPop();
    d->caFile = path;
}

void MailManager::SetConnectTo(const QStringList& entries) {
    d->endPop();
    d->connectTo = entries;
}

void MailManager::OnSendPercentDone(PercentDoneHandler handler) {
    d->onSend = std::move(handler);
}
void MailManager::OnReadPercentDone(PercentDoneHandler handler) {
    d->onRead = std::move(handler);
}

qint32 MailManager::SendEmail(const MailMessage& message) {
    d->lastError.clear();
    const std::optional<Endpoint> endpoint = smtpEndpoint(d->smtpHost, d->smtpPort, d->smtpSsl, d->startTls);
    if (!endpoint) {
        d->fail(QStringLiteral("The outgoing mail server \"%1\" (port %2) is not a usable host and port.")
                    .arg(d->smtpHost)
                    .arg(d->smtpPort));
        return 0;
    }
    const QStringList recipients = message.To();
    if (recipients.isEmpty()) {
        d->fail(QStringLiteral("The message has no recipient, so it was not sent."));
        return 0;
    }
    const QString from = message.FromAddress();
    if (from.isEmpty()) {
        d->fail(QStringLiteral("The message has no sender address, so it was not sent."));
        return 0;
    }
    if (!mimetext::isPlainAddress(from)) {
        d->fail(
            QStringLiteral("The sender address \"%1\" is not a valid address, so the message was not sent.")
                .arg(from));
        return 0;
    }

    CurlEasy smtp(d->settings(*endpoint, d->smtpUser, d->smtpPassword, "smtp,smtps"));
    int lastPercent = -1;
    qint32 abort = 0;
    auto progress = [&](qint64 done, qint64 total) {
        if (total <= 0)
            return true;
        // 100 only once the server has accepted the message.
        const int percent = static_cast<int>(qMin<qint64>(99, done * 100 / total));
        if (percent != lastPercent && d->onSend) {
            lastPercent = percent;
            d->onSend(percent, abort);
        }
        return abort == 0;
    };
    const CurlEasy::Result result = smtp.send(from, recipients, message.toMime(), progress);
    if (!result.ok) {
        d->fail(QStringLiteral("Sending the message through %1:%2 failed: %3")
                    .arg(endpoint->host)
                    .arg(endpoint->port)
                    .arg(abort != 0 ? QStringLiteral("cancelled.") : result.explanation));
        return 0;
    }
    if (d->onSend && lastPercent != 100)
        d->onSend(100, abort);
    return 1;
}

qint32 MailManager::VerifyPopLogin() {
    d->lastError.clear();
    if (!d->ensurePop())
        return 0;
    const CurlEasy::Result result = d->pop->command(QStringLiteral("NOOP"));
    if (!result.ok) {
        d->fail(d->popFailure(QStringLiteral("Logging in"), result));
        d->endPop();
        return 0;
    }
    return 1;
}

qint32 MailManager::GetMailboxCount() {
    d->lastError.clear();
    if (!d->ensurePop())
        return -1;
    const auto entries = d->list();
    if (!entries) {
        d->endPop();
        return -1;
    }
    return static_cast<qint32>(qMin<qsizetype>(entries->size(), std::numeric_limits<qint32>::max()));
}

MailBundle MailManager::FetchAll() {
    d->lastError.clear();
    auto fail = [this]() -> MailBundle {
        d->endPop();
        throw Error(kMailError, QStringLiteral("MailManager"), d->lastError);
    };
    d->fetched.clear();
    if (!d->ensurePop())
        fail();
    // The LIST may open the session; every later command must run on that same connection, so
    // the message numbers keep meaning the messages this session listed.
    d->pop->allowNewConnection(true);
    const auto entries = d->list();
    if (!entries)
        fail();
    d->pop->allowNewConnection(false);

    qint64 total = 0;
    for (const auto& entry : *entries)
        total += entry.second;
    qint64 received = 0;
    int lastPercent = -1;
    qint32 abort = 0;
    auto progress = [&](qint64 bytes) {
        received += bytes;
        const int percent = total > 0 ? static_cast<int>(qMin<qint64>(100, received * 100 / total)) : 100;
        if (percent != lastPercent && d->onRead) {
            lastPercent = percent;
            d->onRead(percent, abort);
        }
        return abort == 0;
    };

    QList<MailMessage> messages;
    messages.reserve(entries->size());
    for (const auto& [number, size] : *entries) {
        const CurlEasy::Result result = d->pop->request(QString::number(number), progress);
        if (!result.ok) {
            d->fail(abort != 0 ? QStringLiteral("Downloading the messages was cancelled.")
                               : d->popFailure(QStringLiteral("Downloading message %1").arg(number), result));
            fail();
        }
        messages.append(MailMessage::fromMime(result.body));
    }
    // A connection cut during the last message shows here: the NOOP cannot reconnect.
    const CurlEasy::Result alive = d->pop->command(QStringLiteral("NOOP"));
    if (!alive.ok) {
        d->fail(d->popFailure(QStringLiteral("Downloading the messages"), alive));
        fail();
    }
    if (d->onRead && lastPercent != 100)
        d->onRead(100, abort);
    for (const auto& entry : *entries)
        d->fetched.append(entry.first);
    return MailBundle(std::move(messages));
}

qint32 MailManager::DeleteFetched() {
    d->lastError.clear();
    if (!d->pop) {
        d->fail(QStringLiteral("There is no open session with fetched messages; nothing was deleted."));
        return 0;
    }
    d->pop->allowNewConnection(false);
    for (qint64 number : std::as_const(d->fetched)) {
        const CurlEasy::Result result = d->pop->command(QStringLiteral("DELE"), QString::number(number));
        if (!result.ok) {
            d->fail(d->popFailure(QStringLiteral("Deleting message %1").arg(number), result) +
                    QStringLiteral(" Nothing was deleted."));
            // Unmark what this session marked, so that ending it deletes nothing.
            d->pop->command(QStringLiteral("RSET"));
            d->endPop();
            return 0;
        }
    }
    // The server deletes the marked messages only now, on QUIT; its answer says whether it did.
    const CurlEasy::Result quit = d->pop->command(QStringLiteral("QUIT"));
    d->fetched.clear();
    d->endPop();
    if (!quit.ok) {
        d->fail(d->popFailure(QStringLiteral("Committing the deletions"), quit));
        return 0;
    }
    return 1;
}

void MailManager::EndPopSession() {
    d->endPop();
}

QString MailManager::LastErrorText() const {
    return d->lastError;
}

} // namespace nuvro::mailcore
