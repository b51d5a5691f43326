#pragma once

#include "platform/mail/MailBundle.h"
#include "platform/mail/MailMessage.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace nuvro::mailcore {

// A progress report during a long operation: the percentage done (0..100) and an abort flag that a
// handler may set to non-zero to cancel the operation.
using PercentDoneHandler = std::function<void(qint32 percentDone, qint32& abort)>;

// The mail manager: one outgoing (SMTP) and one incoming (POP3) account, over libcurl.
// Server certificates are always verified (the system's CA store plus the optional CA file);
// a failed verification fails the operation. Passwords never appear in LastErrorText.
// Blocking; every call runs on the caller's thread, and so do the progress handlers.
class MailManager {
public:
    MailManager();
    ~MailManager(); // ends an open POP3 session without deleting anything
    MailManager(const MailManager&) = delete;
    MailManager& operator=(const MailManager&) = delete;

    // --- Outgoing server ---
    void SetSmtpHost(const QString& host);
    void SetSmtpPort(qint32 port); // 0: the default of the chosen security (465 with SmtpSsl, else 25)
    void SetSmtpUsername(const QString& user); // empty: no AUTH
    void SetSmtpPassword(const QString& password);
    // An OAuth 2.0 access token for the outgoing server; set, it signs in instead of the password
    // (SASL OAUTHBEARER or XOAUTH2), and only over TLS: a plain connection is upgraded with
    // STARTTLS, which must then succeed.
    void SetSmtpAccessToken(const QString& token);
    // The two secure-connection switches. SmtpSsl on: TLS from the start when the port is 465 or
    // not given, otherwise STARTTLS, which must then succeed. StartTls on (SmtpSsl off): STARTTLS,
    // required. Both off: a plain connection.
    void SetSmtpSsl(bool on);
    void SetStartTls(bool on);

    // --- Incoming server ---
    // "host" or "host:port" ("[v6addr]:port" for IPv6). Port 995 means TLS from the start; any other
    // port (default 110) requires STLS: without it the password is not sent, unless the host is
    // one of SetPlainLoginHosts.
    void SetPopHost(const QString& hostAndPort);
    void SetPopUsername(const QString& user);
    void SetPopPassword(const QString& password);
    // An OAuth 2.0 access token for the incoming server; set, it signs in instead of the password
    // (SASL OAUTHBEARER or XOAUTH2), and only over TLS: the clear-text exception of
    // SetPlainLoginHosts never applies to a token.
    void SetPopAccessToken(const QString& token);

    // Extra trusted CA certificates (PEM file) for both servers, besides the system's store.
    void SetCaFile(const QString& path);
    // Incoming hosts (names or addresses as the account gives them) that may take a clear-text
    // login when they offer no STLS. None by default.
    void SetPlainLoginHosts(const QStringList& hosts);
    // How long a server may keep either session waiting: nothing for stallSeconds ends it, and so
    // does averaging less than minBytesPerSecond once the first stallSeconds have passed.
    // 60 seconds and 1024 bytes a second by default.
    void SetTimeouts(qint32 stallSeconds, qint64 minBytesPerSecond);

    // Connects to another host and port than the URL names, in libcurl's CONNECT_TO form
    // "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT", one entry each; the certificate is still checked
    // against the named host. For tests that need the well-known ports 465 and 995 on free ports.
    void SetConnectTo(const QStringList& entries);

    // Progress events. Sending reports the upload and holds at 99 until the server accepted the
    // message; fetching reports the bytes received against the sizes the server listed.
    void OnSendPercentDone(PercentDoneHandler handler);
    void OnReadPercentDone(PercentDoneHandler handler);

    // Sends the message to its To recipients. 1 when the server accepted it, 0 otherwise.
    qint32 SendEmail(const MailMessage& message);

    // Logs in at the incoming server. 1 when the login was accepted, 0 otherwise (never retried).
    qint32 VerifyPopLogin();
    // A run takes at most this many messages, the largest count its 16-bit counters hold; the
    // rest wait on the server for the next run.
    static constexpr qint32 kMaxMessagesPerRun = 32767;
    // A message listed as larger than this is refused rather than given room for.
    static constexpr qint64 kMaxMessageSize = qint64{2} * 1024 * 1024 * 1024;

    // The number of messages this run takes (at most kMaxMessagesPerRun), or -1 on failure.
    qint32 GetMailboxCount();
    // The id the server keeps for each waiting message across sessions (UIDL), by message number.
    // Empty when the server has no UIDL; nothing on failure (LastErrorText says why).
    std::optional<QMap<qint64, QByteArray>> GetServerIds();
    // Downloads the waiting messages (at most kMaxMessagesPerRun, the first ones the server lists)
    // over one connection, without deleting anything, and keeps the POP3 session open for
    // DeleteFetched. A message the server lists as larger than kMaxMessageSize, or sends far beyond
    // its listed size, fails the whole fetch. Throws nuvro::Error (with LastErrorText as its
    // description) when any message cannot be downloaded; the session is then ended, nothing
    // deleted.
    // With a folder, each message is written to a file of its own there as it arrives (a
    // temporary name; SaveEml moves it) and parsed from it; messages whose server id is in
    // `stored` are not fetched but are deleted with the rest. A file that cannot be written fails
    // the fetch with the system's reason, and its files are removed.
    MailBundle FetchAll(const QString& folder = {}, const QSet<QByteArray>& stored = {});
    // Deletes exactly the messages of the last FetchAll on the session that fetched them, and
    // ends the session with QUIT so the deletion is committed. Call it only once every fetched
    // message is stored durably. 1 when the server confirmed, 0 otherwise (then it deleted
    // nothing, or the server failed to commit; LastErrorText says which).
    qint32 DeleteFetched();
    // Ends an open POP3 session without deleting anything.
    void EndPopSession();

    // What went wrong in the last failed operation, in plain words; empty after a success.
    QString LastErrorText() const;
    // Whether the last failed operation failed because a server refused the password or token,
    // rather than for want of a connection.
    bool LastLoginRefused() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace nuvro::mailcore
