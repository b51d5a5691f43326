/*
 * Sends mail over SMTP and fetches and deletes mail over POP3, using account settings stored by
 * the setters. Each send uses a connection object of its own, while the POP3 calls share one
 * session that opens on first need and lasts until it is ended, fails or commits deletions.
 * FetchAll remembers the message numbers it obtained, and DeleteFetched must follow on that same
 * session for them to mean anything. Failures leave their text in lastError; FetchAll also throws
 * it.
 */
#include "platform/mail/MailManager.h"

#include "platform/error/Error.h"
#include "platform/mail/CurlEasy.h"
#include "platform/mail/IncomingFiles.h"
#include "platform/mail/MailEndpoints.h"
#include "platform/mail/MimeText.h"
#include "platform/mail/ParseBeside.h"
#include "platform/mail/Pop3Session.h"

#include <QList>

namespace nuvro::mailcore {

namespace {

// Component failures carry a number in the range users know from components (vbObjectError + 1).
constexpr qint32 kMailError = -2147221504 + 1;

} // namespace

// Settings, the open POP3 session and the outcome of the last operation. A non-null `pop` means
// that the login succeeded.
struct MailManager::Impl {
    QString smtpHost;
    qint32 smtpPort = 0;
    QString smtpUser;
    QString smtpPassword;
    QString smtpToken;
    bool smtpSsl = false;
    bool startTls = false;

    QString popHost;
    QString popUser;
    QString popPassword;
    QString popToken;

    QString caFile;
    QStringList plainLoginHosts;
    qint32 stallSeconds = 60;
    qint64 minBytesPerSecond = 1024;
    QStringList connectTo;
    PercentDoneHandler onSend;
    PercentDoneHandler onRead;
    QString lastError;
    bool loginRefused = false;

    // The POP3 session, from the first command to QUIT.
    std::unique_ptr<Pop3Session> pop;
    // Kept after the session ends so that failure texts can name the host and port tried. It hides
    // the function of the same name, which is why ensurePop calls that one by its full namespace.
    std::optional<Endpoint> popEndpoint;
    // Message numbers of the last fetch, valid only on the session that fetched them.
    QList<qint64> fetched;

    // Returns false so that a caller can record the reason and leave in one statement.
    bool fail(const QString& text) {
        lastError = text;
        return false;
    }

    // Runs first in each operation that talks to a server, so the text and the flag describe the
    // latest one and not an earlier failure.
    void clearError() {
        lastError.clear();
        loginRefused = false;
    }

    CurlEasy::Settings settings(const Endpoint& endpoint, const QString& user, const QString& password,
                                const QString& token, const char* protocols) const {
        CurlEasy::Settings s;
        s.endpoint = endpoint;
        s.user = user;
        // A token replaces the password altogether; the two are never handed over together.
        s.password = token.isEmpty() ? password : QString();
        s.bearer = token;
        s.caFile = caFile;
        s.connectTo = connectTo;
        s.protocols = protocols;
        s.stallSeconds = stallSeconds;
        s.minBytesPerSecond = minBytesPerSecond;
        return s;
    }

    QString popFailure(const QString& doing, const QString& why) const {
        // The reason goes in last, so a percent sign in the server's text is not taken for a
        // placeholder.
        return doing + QStringLiteral(" at the incoming mail server %1:%2 failed: %3")
                           .arg(popEndpoint ? popEndpoint->host : popHost)
                           .arg(popEndpoint ? popEndpoint->port : 0)
                           .arg(why);
    }

    // Opens the session (connection and login) when there is none; false with the reason.
    bool ensurePop() {
        if (pop)
            return true;
        // A token goes over TLS only, whatever the hosts that may take a clear-text password.
        popEndpoint =
            nuvro::mailcore::popEndpoint(popHost, popToken.isEmpty() ? plainLoginHosts : QStringList());
        if (!popEndpoint)
            return fail(
                QStringLiteral("The incoming mail server \"%1\" is not a host name with an optional port.")
                    .arg(popHost));
        // The session stays local until the login works. A failed one is dropped on return, after
        // its reason has been read, and the next call starts afresh.
        auto session = std::make_unique<Pop3Session>(
            settings(*popEndpoint, popUser, popPassword, popToken, "pop3,pop3s"));
        if (!session->open()) {
            loginRefused = session->loginRefused();
            return fail(popFailure(QStringLiteral("Logging in"), session->error()));
        }
        pop = std::move(session);
        return true;
    }

    // Numbers and session go together, because a later session may give the same number to another
    // message.
    void endPop() {
        fetched.clear();
        pop.reset(); // the connection closes without QUIT: nothing marked is deleted
    }

    // LIST: message numbers and sizes; nothing on failure (the session is then ended).
    std::optional<QList<Pop3Session::ListEntry>> list() {
        // Needs an open session, so ensurePop comes first. The error is read before endPop, which
        // destroys the object holding it.
        auto entries = pop->list();
        if (!entries) {
            fail(popFailure(QStringLiteral("Listing the messages"), pop->error()));
            endPop();
        }
        return entries;
    }
};

MailManager::MailManager() : d(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete, as deleting it requires. An open POP3 session closes
// without QUIT.
MailManager::~MailManager() = default;

// The SMTP setters only store their value. SendEmail reads them afresh each time, so there is no
// session to end.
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
void MailManager::SetSmtpAccessToken(const QString& token) {
    d->smtpToken = token;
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

void MailManager::SetPopAccessToken(const QString& token) {
    d->endPop();
    d->popToken = token;
}

// An open session works with the settings it was given at login, so this and the setters below end
// it to make the next one pick up the new value.
void MailManager::SetCaFile(const QString& path) {
    d->endPop();
    d->caFile = path;
}

void MailManager::SetPlainLoginHosts(const QStringList& hosts) {
    d->endPop();
    d->plainLoginHosts = hosts;
}

void MailManager::SetTimeouts(qint32 stallSeconds, qint64 minBytesPerSecond) {
    d->endPop();
    // Zero and negative values are raised to 1, here and for the rate below.
    d->stallSeconds = qMax(1, stallSeconds);
    d->minBytesPerSecond = qMax<qint64>(1, minBytesPerSecond);
}

void MailManager::SetConnectTo(const QStringList& entries) {
    d->endPop();
    d->connectTo = entries;
}

// A handler gets the percentage and an abort flag; making the flag non-zero during a transfer
// cancels it.
void MailManager::OnSendPercentDone(PercentDoneHandler handler) {
    d->onSend = std::move(handler);
}
void MailManager::OnReadPercentDone(PercentDoneHandler handler) {
    d->onRead = std::move(handler);
}

// Gives 1 when the server accepted the message and 0 otherwise. Server, recipients and sender are
// all checked before anything is sent, and the first check that fails supplies the error text.
qint32 MailManager::SendEmail(const MailMessage& message) {
    d->clearError();
    std::optional<Endpoint> endpoint = smtpEndpoint(d->smtpHost, d->smtpPort, d->smtpSsl, d->startTls);
    // Tls::None comes only from settings with both TLS switches off, so asking again with startTls
    // on keeps the host and port and changes just the TLS mode.
    if (endpoint && endpoint->tls == Tls::None && !d->smtpToken.isEmpty()) {
        // A token goes over TLS only.
        endpoint = smtpEndpoint(d->smtpHost, d->smtpPort, false, true);
    }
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

    CurlEasy smtp(d->settings(*endpoint, d->smtpUser, d->smtpPassword, d->smtpToken, "smtp,smtps"));
    int lastPercent = -1;
    qint32 abort = 0;
    auto progress = [&](qint64 done, qint64 total) {
        // Without a known total there is no percentage to give, so the transfer simply goes on.
        if (total <= 0)
            return true;
        // 100 only once the server has accepted the message.
        const int percent = static_cast<int>(qMin<qint64>(99, done * 100 / total));
        // The handler hears only of changes: 500 and then 504 of 1000 bytes both make 50, and the
        // second is not reported.
        if (percent != lastPercent && d->onSend) {
            lastPercent = percent;
            d->onSend(percent, abort);
        }
        return abort == 0;
    };
    const CurlEasy::Result result = smtp.send(from, recipients, message.toMime(), progress);
    if (!result.ok) {
        d->loginRefused = result.code == CURLE_LOGIN_DENIED;
        // A cancellation is named first, since it also shows up as a failed transfer. A refused
        // token gets its own wording, and otherwise the transfer's explanation is used.
        d->fail(QStringLiteral("Sending the message through %1:%2 failed: %3")
                    .arg(endpoint->host)
                    .arg(endpoint->port)
                    .arg(abort != 0 ? QStringLiteral("cancelled.")
                         : d->loginRefused && !d->smtpToken.isEmpty()
                             ? QStringLiteral("the server refused the sign-in token.")
                             : result.explanation));
        return 0;
    }
    // The server has the message by now, so an abort set during this last call changes nothing.
    if (d->onSend && lastPercent != 100)
        d->onSend(100, abort);
    return 1;
}

qint32 MailManager::VerifyPopLogin() {
    d->clearError();
    if (!d->ensurePop())
        return 0;
    // ensurePop returns at once for a session that is already open, so this command is what shows
    // whether the server still answers. On failure the session is dropped and the next call logs
    // in again.
    if (!d->pop->command("NOOP")) {
        d->fail(d->popFailure(QStringLiteral("Logging in"), d->pop->error()));
        d->endPop();
        return 0;
    }
    return 1;
}

// Failure gives -1, which keeps it apart from an empty mailbox (0). The count is capped as in
// FetchAll, so it does not exceed what one fetch would take.
qint32 MailManager::GetMailboxCount() {
    d->clearError();
    if (!d->ensurePop())
        return -1;
    const auto entries = d->list();
    if (!entries)
        return -1;
    return static_cast<qint32>(qMin<qsizetype>(entries->size(), kMaxMessagesPerRun));
}

std::optional<QMap<qint64, QByteArray>> MailManager::GetServerIds() {
    d->clearError();
    if (!d->ensurePop())
        return std::nullopt;
    auto ids = d->pop->uidl();
    // The empty result is returned as it is; the session has been ended, so a later call begins
    // with a new login.
    if (!ids) {
        d->fail(d->popFailure(QStringLiteral("Reading the message ids"), d->pop->error()));
        d->endPop();
    }
    return ids;
}

// Lists the mailbox, leaves out messages already stored, checks the sizes, then downloads the rest
// either into memory (no folder) or into files that are parsed as they grow. On success the
// session stays open for DeleteFetched. On failure it is ended and an Error is thrown.
MailBundle MailManager::FetchAll(const QString& folder, const QSet<QByteArray>& stored) {
    d->clearError();
    // Never returns a bundle: it throws the text in lastError, which must be set before the call.
    // Ending the session also clears `fetched`, so a failed fetch leaves nothing to delete.
    auto fail = [this]() -> MailBundle {
        d->endPop();
        throw Error(kMailError, QStringLiteral("MailManager"), d->lastError);
    };
    d->fetched.clear();
    if (!d->ensurePop())
        fail();
    auto entries = d->list();
    if (!entries)
        fail();
    // The cap comes before the stored messages are left out, so they count towards it. Messages
    // beyond it stay on the server for a later run.
    if (entries->size() > kMaxMessagesPerRun)
        entries->resize(kMaxMessagesPerRun);
    // Messages stored by an earlier run (known by their server id) are not fetched again, only
    // deleted with the rest.
    QMap<qint64, QByteArray> ids;
    QList<qint64> storedBefore;
    // Without a folder no ids are read and `stored` has no effect.
    if (!folder.isEmpty()) {
        const auto listed = d->pop->uidl();
        if (!listed) {
            d->fail(d->popFailure(QStringLiteral("Reading the message ids"), d->pop->error()));
            fail();
        }
        ids = *listed;
        if (!stored.isEmpty()) {
            QList<Pop3Session::ListEntry> wanted;
            // With messages 1, 2 and 3 listed and the id of 2 known, storedBefore becomes [2] and
            // the list to download [1, 3].
            for (const auto& entry : std::as_const(*entries)) {
                if (stored.contains(ids.value(entry.number)))
                    storedBefore.append(entry.number);
                else
                    wanted.append(entry);
            }
            *entries = wanted;
        }
    }
    // All the sizes are checked before the first RETR, so one impossible size stops the run with
    // nothing downloaded.
    for (const auto& entry : std::as_const(*entries)) {
        if (entry.size < 0 || entry.size > kMaxMessageSize) {
            d->fail(d->popFailure(
                QStringLiteral("Listing the messages"),
                QStringLiteral(
                    "the server lists message %1 with a size of %2 octets, which no message can have "
                    "here (at most %3); nothing was downloaded or deleted.")
                    .arg(entry.number)
                    .arg(entry.size)
                    .arg(kMaxMessageSize)));
            fail();
        }
    }

    qint64 total = 0;
    QList<QByteArray> commands;
    QList<qint64> sizes;
    commands.reserve(entries->size());
    sizes.reserve(entries->size());
    // Commands, sizes and entries share one order. The callbacks below receive positions in it,
    // not message numbers: in [1, 3], index 1 is message 3.
    for (const auto& entry : *entries) {
        total += entry.size;
        commands.append("RETR " + QByteArray::number(entry.number));
        sizes.append(entry.size);
    }
    qint64 received = 0;
    int lastPercent = -1;
    qint32 abort = 0;
    auto progress = [&](qint64 bytes) {
        received += bytes;
        // The total comes from the listed sizes, so the result is held to 100 in case more bytes
        // arrive. Of 2000 bytes, 500 make 25; 10 more still make 25 and are not reported. A total
        // of 0 counts as done.
        const int percent = total > 0 ? static_cast<int>(qMin<qint64>(100, received * 100 / total)) : 100;
        if (percent != lastPercent && d->onRead) {
            lastPercent = percent;
            d->onRead(percent, abort);
        }
        return abort == 0;
    };

    QList<MailMessage> messages;
    messages.reserve(entries->size());
    // With a folder, each message goes to a file of its own as it arrives and is parsed from
    // there as it is written, so no message is ever held whole in memory.
    ParseBeside parser(entries->size());
    // Declared after the parser so that it is destroyed first: its destructor abandons an
    // unfinished file, which frees a reader waiting on it before the parser goes. The callback
    // looks entries up by index, so the list must not change during the run.
    IncomingFiles files(
        folder, [&](qsizetype index, const QString& path, std::shared_ptr<ArrivingFile> arriving) {
            parser.add(index, path, ids.value(entries->at(index).number), std::move(arriving));
        });
    // With a folder the bytes go piece by piece to files.write, and the per-message callback only
    // closes the file; an empty path from finish makes it return false. Without one, each message
    // arrives whole and is parsed on the spot.
    const bool ok =
        folder.isEmpty()
            ? d->pop->run(
                  commands, true,
                  [&](qsizetype, QByteArray&& raw) {
                      messages.append(MailMessage::fromMime(std::move(raw)));
                      messages.constLast().parse();
                      return true;
                  },
                  progress, sizes)
            : d->pop->run(
                  commands, true,
                  [&](qsizetype index, QByteArray&&) { return !files.finish(index).isEmpty(); }, progress,
                  sizes, [&](qsizetype index, QByteArrayView piece) { return files.write(index, piece); });
    if (!ok) {
        // The lookups below use value(), which gives a default entry instead of reading outside
        // the list if the index matches no message.
        const qsizetype index = d->pop->failedIndex();
        // A file error comes first because it is the real cause when a callback stopped the run;
        // then a cancellation, then the server's own reason.
        d->fail(
            !files.error().isEmpty() ? QStringLiteral("Saving message %1 failed: %2")
                                           .arg(entries->value(index).number)
                                           .arg(files.error())
            : abort != 0 || d->pop->cancelled()
                ? QStringLiteral("Downloading the messages was cancelled.")
                : d->popFailure(QStringLiteral("Downloading message %1").arg(entries->value(index).number),
                                d->pop->error()));
        // The clean-up has to come before fail(), which throws.
        parser.discard();
        files.removeAll();
        fail();
    }
    if (!folder.isEmpty())
        messages = parser.take();
    // Covers an empty run and one that brought fewer bytes than listed. The download is over, so
    // an abort set here no longer counts.
    if (d->onRead && lastPercent != 100)
        d->onRead(100, abort);
    // Filled only once the whole run has succeeded. The stored messages follow the new ones, so
    // the example above ends as [1, 3, 2].
    for (const auto& entry : *entries)
        d->fetched.append(entry.number);
    d->fetched += storedBefore;
    return MailBundle(std::move(messages));
}

// Marks every message of the last fetch and then commits with QUIT. Once a session was open, it is
// ended whatever the outcome, so another deletion needs another fetch.
qint32 MailManager::DeleteFetched() {
    d->clearError();
    if (!d->pop) {
        d->fail(QStringLiteral("There is no open session with fetched messages; nothing was deleted."));
        return 0;
    }
    QList<QByteArray> commands;
    commands.reserve(d->fetched.size());
    for (qint64 number : std::as_const(d->fetched))
        commands.append("DELE " + QByteArray::number(number));
    if (!d->pop->run(commands, false, {})) {
        const qsizetype index = d->pop->failedIndex();
        // The text is built before endPop, which clears the numbers and destroys the session it
        // draws on.
        d->fail(d->popFailure(QStringLiteral("Deleting message %1").arg(d->fetched.value(index)),
                              d->pop->error()) +
                QStringLiteral(" Nothing was deleted."));
        // Unmark what this session marked; ending it without QUIT then deletes nothing either way.
        d->pop->command("RSET");
        d->endPop();
        return 0;
    }
    // The server deletes the marked messages only now, on QUIT; its answer says whether it did.
    const bool committed = d->pop->command("QUIT");
    // Copied now because endPop destroys the session that holds the text.
    const QString why = d->pop->error();
    d->endPop();
    if (!committed) {
        d->fail(d->popFailure(QStringLiteral("Committing the deletions"), why));
        return 0;
    }
    return 1;
}

// Leaves the fetched messages on the server, for a caller that does not want them deleted.
void MailManager::EndPopSession() {
    d->endPop();
}

QString MailManager::LastErrorText() const {
    return d->lastError;
}

// Tells a rejected login from other failures. It is set by a failed POP3 login or by SMTP's
// login-denied result, and cleared when the next operation begins.
bool MailManager::LastLoginRefused() const {
    return d->loginRefused;
}

} // namespace nuvro::mailcore
