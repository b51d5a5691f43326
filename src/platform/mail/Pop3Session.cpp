#include "platform/mail/Pop3Session.h"

#include "platform/mail/SaslBearer.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace nuvro::mailcore {

namespace {

// Commands on their way at once. Each is a few bytes, so they always fit the server's input
// without this side having to read first.
constexpr qsizetype kWindow = 64;
// Room for line ends the server adds (a message kept with LF counted as such) and its own headers.
constexpr qint64 kMessageSlack = 64 * 1024;
// What a reply is given room for up front; a listed size beyond it is not believed in advance.
constexpr qint64 kMaxReserve = 64 * 1024 * 1024;

QString serverText(const QByteArray& status) {
    const qsizetype space = status.indexOf(' ');
    return space < 0 ? QString() : QString::fromUtf8(status.mid(space + 1)).trimmed();
}

QByteArray verbOf(const QByteArray& command) {
    return command.left(command.indexOf(' '));
}

bool holdsLineBreak(const QString& text) {
    return text.contains(u'\r') || text.contains(u'\n') || text.contains(QChar(0));
}

// What a server's challenge after a refused token says (RFC 7628: base64 JSON with a "status").
QString refusalDetail(const QByteArray& challenge) {
    const QJsonObject reply =
        QJsonDocument::fromJson(QByteArray::fromBase64(challenge.mid(1).trimmed())).object();
    return reply.value(QStringLiteral("status")).toString().left(100);
}

} // namespace

Pop3Session::Pop3Session(const CurlEasy::Settings& settings) : m_settings(settings) {
    // libcurl only connects; the login is sent from here, after UTF8 when the server offers it.
    CurlEasy::Settings transport = settings;
    transport.user.clear();
    transport.password.clear();
    transport.bearer.clear();
    transport.readAhead = true; // replies are read through receiveRaw only
    m_curl = std::make_unique<CurlEasy>(transport);
}

Pop3Session::~Pop3Session() = default;

bool Pop3Session::fail(const QString& why) {
    m_error = withoutSecrets(why);
    return false;
}

bool Pop3Session::failLost() {
    return fail(m_error.isEmpty() ? QStringLiteral("the connection to the server was lost.") : m_error);
}

QString Pop3Session::withoutSecrets(QString text) const {
    for (const QString& secret : {m_settings.password, m_settings.bearer}) {
        if (!secret.isEmpty())
            text.replace(secret, QStringLiteral("***"));
    }
    return text;
}

std::optional<QList<QByteArray>> Pop3Session::capabilities() {
    QList<QByteArray> lines;
    if (!run({QByteArrayLiteral("CAPA")}, true, [&](qsizetype, QByteArray&& data) {
            for (const QByteArray& line : data.split('\n')) {
                const QByteArray capability = line.trimmed().toUpper();
                if (!capability.isEmpty())
                    lines.append(capability);
            }
            return true;
        })) {
        // A server that knows no CAPA answers "-ERR": it has none of the extensions.
        if (m_refused)
            return QList<QByteArray>();
        return std::nullopt;
    }
    m_capa = true;
    return lines;
}

bool Pop3Session::loginWithToken(const QList<QByteArray>& capabilities) {
    const QString& user = m_settings.user;
    if (holdsLineBreak(user) || holdsLineBreak(m_settings.bearer))
        return fail(QStringLiteral("the user name or the sign-in token holds a line break, which POP3 cannot "
                                   "carry; nothing was sent."));
    // OAUTHBEARER, the standard one, where the server names it; else XOAUTH2, which servers that
    // sign in with tokens take even when they list no SASL line before the login.
    bool oauthBearer = false;
    for (const QByteArray& capability : capabilities) {
        if (capability.startsWith("SASL ") && capability.split(' ').contains("OAUTHBEARER"))
            oauthBearer = true;
    }
    const QByteArray mechanism = oauthBearer ? "OAUTHBEARER" : "XOAUTH2";
    const QByteArray response = oauthBearer ? sasl::oauthBearer(user, m_settings.endpoint.host,
                                                                m_settings.endpoint.port, m_settings.bearer)
                                            : sasl::xoauth2(user, m_settings.bearer);
    const auto exchange = [this](const QByteArray& line) -> std::optional<QByteArray> {
        if (!m_curl->sendRaw(line + "\r\n", &m_error)) {
            failLost();
            return std::nullopt;
        }
        std::optional<QByteArray> status = m_replies->statusLine();
        if (!status) {
            m_replies.reset();
            failLost();
        }
        return status;
    };
    const auto refused = [&](const QString& detail) {
        m_loginRefused = true;
        return fail(detail.isEmpty() ? QStringLiteral("the server refused the sign-in token (%1).")
                                           .arg(QString::fromLatin1(mechanism))
                                     : QStringLiteral("the server refused the sign-in token (%1: %2).")
                                           .arg(QString::fromLatin1(mechanism), detail));
    };
    std::optional<QByteArray> status = exchange("AUTH " + mechanism);
    if (!status)
        return false;
    if (!status->startsWith("+ ") && *status != "+")
        return refused(serverText(*status));
    status = exchange(response.toBase64());
    if (!status)
        return false;
    if (status->startsWith("+OK"))
        return true;
    if (status->startsWith("+")) {
        // The refusal comes as a challenge; the exchange ends once it is acknowledged.
        const QString detail = refusalDetail(*status);
        if (!exchange(sasl::errorAcknowledgement(oauthBearer).toBase64()))
            return false;
        return refused(detail);
    }
    return refused(serverText(*status));
}

bool Pop3Session::login(const QList<QByteArray>& capabilities) {
    if (!m_settings.bearer.isEmpty())
        return loginWithToken(capabilities);
    const QString& user = m_settings.user;
    const QString& password = m_settings.password;
    if (holdsLineBreak(user) || holdsLineBreak(password))
        return fail(QStringLiteral("the user name or password holds a line break, which POP3 cannot carry; "
                                   "nothing was sent."));
    const auto refused = [this](const QByteArray& status) {
        const QString detail = serverText(status);
        return fail(detail.isEmpty()
                        ? QStringLiteral("the server refused the user name or password.")
                        : QStringLiteral("the server refused the user name or password (%1).").arg(detail));
    };
    for (const QByteArray& line :
         {QByteArray("USER ") + user.toUtf8(), QByteArray("PASS ") + password.toUtf8()}) {
        if (!m_curl->sendRaw(line + "\r\n", &m_error))
            return failLost();
        const std::optional<QByteArray> status = m_replies->statusLine();
        if (!status) {
            m_replies.reset();
            return failLost();
        }
        if (!status->startsWith("+OK")) {
            m_loginRefused = true;
            return refused(*status);
        }
    }
    return true;
}

bool Pop3Session::open() {
    m_error.clear();
    const CurlEasy::Result connected = m_curl->connectOnly();
    if (!connected.ok) {
        if (connected.code == CURLE_USE_SSL_FAILED)
            return fail(
                QStringLiteral("the server does not offer a secure connection (STLS), so the password "
                               "was not sent. A clear-text login is allowed only for the hosts that "
                               "[Mail] AllowPlainLogin names."));
        return fail(connected.explanation);
    }
    m_replies = std::make_unique<Pop3Replies>(
        [this](char* into, qint64 room) { return m_curl->receiveRaw(into, room, &m_error); });
    std::optional<QList<QByteArray>> before = capabilities();
    if (!before)
        return false;
    if (before->contains("UTF8") || before->contains("UTF8 USER")) {
        // A refusal leaves the session as it was: messages then come as the server gives them.
        m_utf8 = command(QByteArrayLiteral("UTF8"));
        if (!m_utf8 && !m_refused)
            return false;
    }
    if (!login(*before))
        return false;
    // What the server allows after the login may differ from what it announced before (RFC 2449).
    if (m_capa) {
        const std::optional<QList<QByteArray>> after = capabilities();
        if (!after)
            return false;
        before = after;
    }
    m_pipelining = before->contains("PIPELINING");
    // Without CAPA nothing is known; UIDL is then simply tried.
    m_uidl = !m_capa || before->contains("UIDL");
    m_error.clear();
    return true;
}

bool Pop3Session::readStatus(const QByteArray& command) {
    const std::optional<QByteArray> status = m_replies->statusLine();
    if (!status) {
        if (m_replies->statusTooLong()) {
            m_replies.reset(); // out of step with the server: no further commands
            return fail(QStringLiteral("the server's reply to %1 is a status line longer than %2 octets.")
                            .arg(QString::fromLatin1(verbOf(command)))
                            .arg(Pop3Replies::kMaxStatusLine));
        }
        return failLost();
    }
    if (status->startsWith("+OK"))
        return true;
    m_refused = true;
    return fail(QStringLiteral("the server refused %1 (%2).")
                    .arg(QString::fromLatin1(verbOf(command)), serverText(*status)));
}

void Pop3Session::drain(qsizetype replies, bool multiLine) {
    for (qsizetype i = 0; i < replies && m_replies; ++i) {
        const std::optional<QByteArray> status = m_replies->statusLine();
        QByteArray ignored;
        if (!status || (multiLine && status->startsWith("+OK") &&
                        m_replies->data(ignored, {}, kMaxListing) != Pop3Replies::Outcome::Complete))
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
        const QList<QByteArray> fields = line.simplified().split(' ');
        bool okNumber = false;
        bool okSize = false;
        if (fields.size() < 2)
            continue;
        const ListEntry entry{fields.at(0).toLongLong(&okNumber), fields.at(1).toLongLong(&okSize)};
        if (okNumber && okSize && entry.number > 0)
            entries.append(entry);
    }
    return entries;
}

std::optional<QMap<qint64, QByteArray>> Pop3Session::uidl() {
    QMap<qint64, QByteArray> ids;
    if (!m_uidl)
        return ids;
    QByteArray listing;
    if (!run({QByteArrayLiteral("UIDL")}, true, [&](qsizetype, QByteArray&& data) {
            listing = std::move(data);
            return true;
        })) {
        if (m_refused)
            return ids; // a server without UIDL
        return std::nullopt;
    }
    for (const QByteArray& line : listing.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        bool okNumber = false;
        const qint64 number = fields.at(0).toLongLong(&okNumber);
        // RFC 1939: 1 to 70 characters from 0x21 to 0x7E; simplified() already split at the rest.
        if (fields.size() < 2 || !okNumber || number <= 0 || fields.at(1).size() > 70)
            continue;
        ids.insert(number, fields.at(1));
    }
    return ids;
}

bool Pop3Session::run(const QList<QByteArray>& commands, bool multiLine, const OnReply& onReply,
                      const Pop3Replies::Progress& onBytes, const QList<qint64>& sizeHints,
                      const OnPiece& onPiece) {
    m_error.clear();
    m_failedIndex = -1;
    m_cancelled = false;
    m_refused = false;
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
                return failLost();
            }
        }
        m_failedIndex = done;
        if (!readStatus(commands.at(done))) {
            // Replies to the commands already sent are read and dropped, so the session can go on
            // (with RSET, say) when the connection still stands.
            const QString why = m_error;
            const bool refused = m_refused;
            drain(sent - done - 1, multiLine);
            m_refused = refused && m_replies;
            return fail(why);
        }
        QByteArray data;
        if (multiLine) {
            const bool sized = done < sizeHints.size();
            const qint64 hint = sized ? qMax<qint64>(0, sizeHints.at(done)) : 0;
            const qint64 maxBytes = sized ? 2 * hint + kMessageSlack : kMaxListing;
            if (sized && !onPiece)
                data.reserve(static_cast<qsizetype>(qMin(hint, kMaxReserve) + 2));
            const Pop3Replies::Outcome outcome =
                onPiece ? m_replies->data([&](QByteArrayView piece) { return onPiece(done, piece); }, onBytes,
                                          maxBytes)
                        : m_replies->data(data, onBytes, maxBytes);
            if (outcome != Pop3Replies::Outcome::Complete)
                m_replies.reset(); // out of step with the server: no further commands
            switch (outcome) {
            case Pop3Replies::Outcome::Complete:
                break;
            case Pop3Replies::Outcome::Cancelled:
                m_cancelled = true;
                return fail(QStringLiteral("cancelled."));
            case Pop3Replies::Outcome::Ended:
                return failLost();
            case Pop3Replies::Outcome::LineTooLong:
                return fail(QStringLiteral("the server's reply to %1 holds a line longer than %2 octets.")
                                .arg(QString::fromLatin1(commands.at(done)))
                                .arg(Pop3Replies::kMaxDataLine));
            case Pop3Replies::Outcome::TooLarge:
                return fail(
                    sized ? QStringLiteral("the server sent more than %1 octets for %2, though it listed "
                                           "%3.")
                                .arg(maxBytes)
                                .arg(QString::fromLatin1(commands.at(done)))
                                .arg(hint)
                          : QStringLiteral("the server's reply to %1 is longer than %2 octets.")
                                .arg(QString::fromLatin1(commands.at(done)))
                                .arg(maxBytes));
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
