#pragma once

#include "platform/mail/CurlEasy.h"
#include "platform/mail/Pop3Replies.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace nuvro::mailcore {

// One POP3 session on one connection, from the login to QUIT; it never reconnects, so message
// numbers keep meaning what this session listed. libcurl opens the connection (TLS, or STLS as the
// endpoint asks) and carries its bytes; the login and every command go out from here, many at once
// when the server announces PIPELINING, so the server sends the next message while this side
// stores the last. Ending it without QUIT (destroying it) deletes nothing.
class Pop3Session {
public:
    struct ListEntry {
        qint64 number = 0;
        qint64 size = 0;
    };
    // Sees the index of the command and its reply's data (empty for single-line replies);
    // false stops the run.
    using OnReply = std::function<bool(qsizetype index, QByteArray&& data)>;
    // Sees a reply's data piece by piece as it arrives (then OnReply sees it empty); false stops.
    using OnPiece = std::function<bool(qsizetype index, QByteArrayView piece)>;

    // A multi-line reply without a size to go by (CAPA, LIST, UIDL) may hold this much.
    static constexpr qint64 kMaxListing = 64 * 1024 * 1024;

    // settings.user and settings.password (or settings.bearer, a token) are the login; this
    // session sends them itself.
    explicit Pop3Session(const CurlEasy::Settings& settings);
    ~Pop3Session();
    Pop3Session(const Pop3Session&) = delete;
    Pop3Session& operator=(const Pop3Session&) = delete;

    // Connects and logs in: the server's capabilities, UTF8 mode when it is offered (RFC 6856; a
    // server may otherwise replace a message with raw 8-bit headers by a notice), then the user
    // name and password. false with the reason in error().
    bool open();
    // A command answered by a status line; false on "-ERR" or a lost connection.
    bool command(const QByteArray& line);
    // LIST: every waiting message's number and size.
    std::optional<QList<ListEntry>> list();
    // UIDL: every waiting message's number and the id the server keeps for it across sessions.
    // Empty when the server has no UIDL; nothing when the connection failed.
    std::optional<QMap<qint64, QByteArray>> uidl();
    // Runs the commands in order, pipelined when the server allows it. Each reply must be positive;
    // multiLine says whether its data follows. onBytes sees the data as it arrives (false cancels).
    // A reply to the command at index i may hold twice sizeHints[i] and a little more (the size the
    // server listed, counted with any line ends), others kMaxListing.
    // With onPiece, replies' data is handed on as it arrives instead of held (large messages).
    // Stops at the first failure, with index and reason in failedIndex() and error().
    bool run(const QList<QByteArray>& commands, bool multiLine, const OnReply& onReply,
             const Pop3Replies::Progress& onBytes = {}, const QList<qint64>& sizeHints = {},
             const OnPiece& onPiece = {});

    QString error() const { return m_error; }
    qsizetype failedIndex() const { return m_failedIndex; }
    bool cancelled() const { return m_cancelled; }
    // Whether open() failed because the server refused the password or token (not the connection).
    bool loginRefused() const { return m_loginRefused; }
    // Whether the server has the UTF8 mode on for this session.
    bool utf8() const { return m_utf8; }

private:
    bool fail(const QString& why);
    // The stream ended: the reason reading gave, or a lost connection.
    bool failLost();
    bool readStatus(const QByteArray& command);
    void drain(qsizetype replies, bool multiLine);
    // CAPA: the capability lines in upper case; empty when the server knows no CAPA.
    std::optional<QList<QByteArray>> capabilities();
    bool login(const QList<QByteArray>& capabilities);
    bool loginWithToken(const QList<QByteArray>& capabilities);
    QString withoutSecrets(QString text) const;

    CurlEasy::Settings m_settings;
    std::unique_ptr<CurlEasy> m_curl;
    std::unique_ptr<Pop3Replies> m_replies;
    bool m_pipelining = false;
    bool m_capa = false;
    bool m_uidl = false;
    bool m_utf8 = false;
    bool m_refused = false; // the last failure was a "-ERR" on a connection that still stands
    QString m_error;
    qsizetype m_failedIndex = -1;
    bool m_cancelled = false;
    bool m_loginRefused = false;
};

} // namespace nuvro::mailcore
