#include "platform/mail/Pop3Session.h"

namespace nuvro::mailcore {

namespace {

// Commands on their way at once. Each is a few bytes, so they always fit the server's input
// without this side having to read first.
constexpr qsizetype kWindow = 64;

QString serverText(const QByteArray& status) {
    return QString::fromUtf8(status.mid(status.indexOf(' ') + 1)).trimmed();
}

} // namespace

Pop3Session::Pop3Session(const CurlEasy::Settings& settings) : m_curl(std::make_unique<CurlEasy>(settings)) {}

Pop3Session::~Pop3Session() = default;

bool Pop3Session::fail(const QString& why) {
    m_error = why;
    return false;
}

bool Pop3Session::failLost() {
    return fail(m_error.isEmpty() ? QStringLiteral("the connection to the server was lost.") : m_error);
}

bool Pop3Session::open() {
    m_error.clear();
    const CurlEasy::Result connected = m_curl->connectOnly();
    if (!connected.ok)
        return fail(connected.explanation);
    m_replies = std::make_unique<Pop3Replies>(
        [this](char* into, qint64 room) { return m_curl->receiveRaw(into, room, &m_error); });
    // What the server allows after the login; only PIPELINING matters here. A server that knows
    // no CAPA answers "-ERR" and is sent one command at a time.
    if (!m_curl->sendRaw(QByteArrayLiteral("CAPA\r\n"), &m_error))
        return false;
    const std::optional<QByteArray> status = m_replies->statusLine();
    if (!status)
        return failLost();
    if (status->startsWith("+OK")) {
        QByteArray capabilities;
        if (m_replies->data(capabilities) != Pop3Replies::Outcome::Complete)
            return failLost();
        for (const QByteArray& line : capabilities.split('\n'))
            m_pipelining = m_pipelining || line.trimmed().toUpper() == "PIPELINING";
    }
    return true;
}

bool Pop3Session::readStatus(const QByteArray& command) {
    const std::optional<QByteArray> status = m_replies->statusLine();
    if (!status)
        return failLost();
    if (status->startsWith("+OK"))
        return true;
    const QByteArray verb = command.left(command.indexOf(' '));
    return fail(
        QStringLiteral("the server refused %1 (%2).").arg(QString::fromLatin1(verb), serverText(*status)));
}

void Pop3Session::drain(qsizetype replies, bool multiLine) {
    for (qsizetype i = 0; i < replies && m_replies; ++i) {
        const std::optional<QByteArray> status = m_replies->statusLine();
        QByteArray ignored;
        if (!status || (multiLine && status->startsWith("+OK") &&
                        m_replies->data(ignored) != Pop3Replies::Outcome::Complete))
            m_replies.reset(); // the connection is gone or out of step: no further commands
    }
}

bool Pop3Session::command(const QByteArray& line) {
    return run({line}, false, {});
}

std::optional<QList<Pop3Session::ListEntry>> Pop3Session::list() {
    QByteArray listing;
    if (!run({QByteArrayLiteral("LIST")}, true, [&](qsizetype, QByteArray&& data) {
            listing = std::move(data);
            return true;
        }))
        return std::nullopt;
    QList<ListEntry> entries;
    for (const QByteArray& line : listing.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        bool okNumber = false;
        bool okSize = false;
        if (fields.size() < 2)
            continue;
        const ListEntry entry{fields.at(0).toLongLong(&okNumber), fields.at(1).toLongLong(&okSize)};
        if (okNumber && okSize)
            entries.append(entry);
    }
    return entries;
}

bool Pop3Session::run(const QList<QByteArray>& commands, bool multiLine, const OnReply& onReply,
                      const Pop3Replies::Progress& onBytes, const QList<qint64>& sizeHints) {
    m_error.clear();
    m_failedIndex = -1;
    m_cancelled = false;
    if (!m_replies)
        return fail(QStringLiteral("the connection to the server was lost."));
    const qsizetype window = m_pipelining ? kWindow : 1;
    qsizetype sent = 0;
    for (qsizetype done = 0; done < commands.size(); ++done) {
        // Tops the window up once half of it is answered, so the server never runs dry.
        if (sent - done <= window / 2) {
            QByteArray batch;
            for (; sent < commands.size() && sent - done < window; ++sent)
                batch += commands.at(sent) + "\r\n";
            if (!batch.isEmpty() && !m_curl->sendRaw(batch, &m_error)) {
                m_failedIndex = done;
                return false;
            }
        }
        m_failedIndex = done;
        if (!readStatus(commands.at(done))) {
            // Replies to the commands already sent are read and dropped, so the session can go on
            // (with RSET, say) when the connection still stands.
            const QString why = m_error;
            drain(sent - done - 1, multiLine);
            return fail(why);
        }
        QByteArray data;
        if (multiLine) {
            if (done < sizeHints.size())
                data.reserve(sizeHints.at(done) + 2);
            switch (m_replies->data(data, onBytes)) {
            case Pop3Replies::Outcome::Complete:
                break;
            case Pop3Replies::Outcome::Cancelled:
                m_replies.reset(); // out of step with the server: no further commands
                m_cancelled = true;
                return fail(QStringLiteral("cancelled."));
            case Pop3Replies::Outcome::Ended:
                m_replies.reset();
                return failLost();
            }
        }
        if (onReply && !onReply(done, std::move(data))) {
            m_cancelled = true;
            return fail(QStringLiteral("cancelled."));
        }
    }
    m_failedIndex = -1;
    return true;
}

} // namespace nuvro::mailcore
