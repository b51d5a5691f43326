#pragma once

#include "platform/mail/CurlEasy.h"
#include "platform/mail/Pop3Replies.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace nuvro::mailcore {

// One POP3 session on one connection, from the login to QUIT; it never reconnects, so message
// numbers keep meaning what this session listed. libcurl opens it (connection, TLS, STLS, login)
// and carries its bytes; the commands go out from here, many at once when the server announces
// PIPELINING, so the server sends the next message while this side stores the last.
// Ending it without QUIT (destroying it) deletes nothing.
class Pop3Session {
public:
    struct ListEntry {
        qint64 number = 0;
        qint64 size = 0;
    };
    // Sees the index of the command and its reply's data (empty for single-line replies);
    // false stops the run.
    using OnReply = std::function<bool(qsizetype index, QByteArray&& data)>;

    explicit Pop3Session(const CurlEasy::Settings& settings);
    ~Pop3Session();
    Pop3Session(const Pop3Session&) = delete;
    Pop3Session& operator=(const Pop3Session&) = delete;

    // Connects and logs in. false with the reason in error().
    bool open();
    // A command answered by a status line; false on "-ERR" or a lost connection.
    bool command(const QByteArray& line);
    // LIST: every waiting message's number and size.
    std::optional<QList<ListEntry>> list();
    // Runs the commands in order, pipelined when the server allows it. Each reply must be positive;
    // multiLine says whether its data follows. onBytes sees the data as it arrives (false cancels).
    // Stops at the first failure, with index and reason in failedIndex() and error().
    bool run(const QList<QByteArray>& commands, bool multiLine, const OnReply& onReply,
             const Pop3Replies::Progress& onBytes = {}, const QList<qint64>& sizeHints = {});

    QString error() const { return m_error; }
    qsizetype failedIndex() const { return m_failedIndex; }
    bool cancelled() const { return m_cancelled; }

private:
    bool fail(const QString& why);
    // The stream ended: the reason reading gave, or a lost connection.
    bool failLost();
    bool readStatus(const QByteArray& command);
    void drain(qsizetype replies, bool multiLine);

    std::unique_ptr<CurlEasy> m_curl;
    std::unique_ptr<Pop3Replies> m_replies;
    bool m_pipelining = false;
    QString m_error;
    qsizetype m_failedIndex = -1;
    bool m_cancelled = false;
};

} // namespace nuvro::mailcore
