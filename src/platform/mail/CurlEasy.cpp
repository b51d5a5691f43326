/*
 * Drives one libcurl handle for mail in two ways: connectOnly opens a connection that sendRaw and
 * receiveRaw then use directly, while send lets libcurl run a whole SMTP upload. Both connectOnly
 * and send go through perform, during which onProgress watches the time; for the raw calls waitFor
 * does so with poll. They share m_waited and m_moved, which grow over the life of the object and
 * from which budgetLeft works out how much waiting is still allowed. When the time runs out, the
 * reason reaches the caller in words, in the Result or through the why pointer.
 */
#include "platform/mail/CurlEasy.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>

namespace nuvro::mailcore {

namespace {

// curl_global_init has to be done before handles are used, and several threads may build their
// first CurlEasy at the same moment.
void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QString explain(CURLcode code, const char* detail) {
    // The handle's error buffer says more than the standard text of the code but may be empty, so
    // that text is the fallback.
    const QString more = detail != nullptr && detail[0] != '\0' ? QString::fromUtf8(detail)
                                                                : QString::fromUtf8(curl_easy_strerror(code));
    switch (code) {
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("the server refused the user name or password.");
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return QStringLiteral(
                   "the server's certificate could not be verified (%1); the connection was refused.")
            .arg(more);
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("the secure connection could not be set up (%1).").arg(more);
    case CURLE_USE_SSL_FAILED:
        return QStringLiteral("the server does not offer a secure connection (STARTTLS), which this account "
                              "requires; nothing was sent in the clear.");
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("the server's host name is unknown (%1).").arg(more);
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("no connection could be made (%1).").arg(more);
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("the server did not answer in time (%1).").arg(more);
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("the connection was broken (%1).").arg(more);
    default:
        return QStringLiteral("%1 (%2).").arg(QString::fromUtf8(curl_easy_strerror(code)), more);
    }
}

// Notes the connection's TLS session in the slot given with CURLOPT_SSL_CTX_DATA once its
// handshake is done; libcurl no longer tells it after a connect-only transfer.
CURLcode noteTlsSession(CURL*, void* context, void* slot) {
    auto* ctx = static_cast<SSL_CTX*>(context);
    // The info callback gets no user pointer, so the slot's address travels in the context's
    // application data.
    SSL_CTX_set_app_data(ctx, slot);
    SSL_CTX_set_info_callback(ctx, [](const SSL* ssl, int where, int) {
        if ((where & SSL_CB_HANDSHAKE_DONE) != 0)
            *static_cast<void**>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl))) = const_cast<SSL*>(ssl);
    });
    return CURLE_OK;
}

} // namespace

CurlEasy::CurlEasy(const Settings& settings) : m_settings(settings) {
    globalInit();
    m_curl = curl_easy_init();
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    // libcurl keeps this pointer, and the pointers to this object set below, without copying what
    // they point to, so the object must stay where it is.
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, settings.protocols);
    curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate names the host; checking the issuer alone would
    // accept a valid certificate of another host.
    curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (settings.readAhead) {
        curl_easy_setopt(m_curl, CURLOPT_SSL_CTX_FUNCTION, &noteTlsSession);
        curl_easy_setopt(m_curl, CURLOPT_SSL_CTX_DATA, &m_tls);
    }
    if (!settings.caFile.isEmpty()) {
        // The system's CA folder stays in use; the file adds to it.
        curl_easy_setopt(m_curl, CURLOPT_CAINFO, settings.caFile.toLocal8Bit().constData());
    }
    long useSsl = CURLUSESSL_NONE;
    // CURLUSESSL_ALL makes the connection fail when TLS cannot be had; CURLUSESSL_TRY goes on
    // without it when the server offers none.
    switch (settings.endpoint.tls) {
    case Tls::None:
        useSsl = CURLUSESSL_NONE;
        break;
    case Tls::Implicit:
    case Tls::StartRequired:
        useSsl = CURLUSESSL_ALL;
        break;
    case Tls::StartIfOffered:
        useSsl = CURLUSESSL_TRY;
        break;
    }
    curl_easy_setopt(m_curl, CURLOPT_USE_SSL, useSsl);
    if (!settings.bearer.isEmpty()) {
        // libcurl copies string options, so the temporary UTF-8 buffers may end with the
        // statement.
        curl_easy_setopt(m_curl, CURLOPT_USERNAME, settings.user.toUtf8().constData());
        curl_easy_setopt(m_curl, CURLOPT_XOAUTH2_BEARER, settings.bearer.toUtf8().constData());
        // Only the two token mechanisms: with no password libcurl would otherwise take EXTERNAL
        // or PLAIN when the server offers them.
        curl_easy_setopt(m_curl, CURLOPT_LOGIN_OPTIONS, "AUTH=OAUTHBEARER;AUTH=XOAUTH2");
        curl_easy_setopt(m_curl, CURLOPT_SASL_IR, 0L);
    } else if (!settings.user.isEmpty()) {
        curl_easy_setopt(m_curl, CURLOPT_USERNAME, settings.user.toUtf8().constData());
        curl_easy_setopt(m_curl, CURLOPT_PASSWORD, settings.password.toUtf8().constData());
    }
    // Unlike strings, a list is kept by pointer, so it lives in a member and is freed only after
    // the handle.
    for (const QString& entry : settings.connectTo)
        m_connectTo = curl_slist_append(m_connectTo, entry.toUtf8().constData());
    if (m_connectTo != nullptr)
        curl_easy_setopt(m_curl, CURLOPT_CONNECT_TO, m_connectTo);
    // At least one second, as libcurl reads 0 in these options as no limit or as its own default.
    // With a stall limit of 60, connecting may take 30 seconds; with 10, only 10.
    const long stall = std::max(1, settings.stallSeconds);
    curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT, std::min(30L, stall));
    // An average below 1 byte per second over the stall time ends the transfer.
    curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_TIME, stall);
    // libcurl's own wait for a reply line (120 s by default) would outlast the stall limit.
    curl_easy_setopt(m_curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, stall);
    // The progress function keeps the session's deadline during every transfer libcurl runs.
    curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(m_curl, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(m_curl, CURLOPT_OPENSOCKETFUNCTION, &CurlEasy::openSocket);
    curl_easy_setopt(m_curl, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &CurlEasy::onWrite);
    curl_easy_setopt(m_curl, CURLOPT_READFUNCTION, &CurlEasy::onRead);
    curl_easy_setopt(m_curl, CURLOPT_READDATA, this);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, &CurlEasy::onProgress);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, this);
}

CurlEasy::~CurlEasy() {
    curl_easy_cleanup(m_curl);
    curl_slist_free_all(m_connectTo);
}

CurlEasy::Result CurlEasy::connectOnly() {
    curl_easy_setopt(m_curl, CURLOPT_URL, m_settings.endpoint.url.toUtf8().constData());
    curl_easy_setopt(m_curl, CURLOPT_CONNECT_ONLY, 1L);
    m_connecting = true;
    // A pointer left from an earlier connection must not reach SSL_set_read_ahead; on a connection
    // without TLS it stays null.
    m_tls = nullptr; // set again by this connection's handshake
    Result result = perform();
    m_connecting = false;
    // OpenSSL otherwise asks the socket for each record's header and then for its body; reading
    // ahead takes what has arrived at once, which cuts the calls of a large download to a third.
    if (result.ok && m_tls != nullptr)
        SSL_set_read_ahead(static_cast<SSL*>(m_tls), 1);
    return result;
}

// Bytes moved earn time. With 60 stall seconds, 1024 bytes a second and 10240 bytes moved, 10240 *
// 1000 / 1024 adds 10000 ms, so 70 seconds are allowed; after 65 seconds of waiting 5 are left.
// The rate is raised to at least 1, so a setting of 0 does not divide by zero.
std::chrono::milliseconds CurlEasy::budgetLeft() const {
    using namespace std::chrono;
    const qint64 rate = std::max<qint64>(1, m_settings.minBytesPerSecond);
    const milliseconds allowed =
        seconds(std::max(1, m_settings.stallSeconds)) + milliseconds(m_moved * 1000 / rate);
    return allowed - duration_cast<milliseconds>(m_waited);
}

QString CurlEasy::tooSlow() const {
    return QStringLiteral(
               "the server sent too slowly (%1 bytes in %2 seconds of waiting; at least %3 bytes a "
               "second are needed after the first %4 seconds).")
        .arg(m_moved)
        .arg(std::chrono::duration_cast<std::chrono::seconds>(m_waited).count())
        .arg(m_settings.minBytesPerSecond)
        .arg(m_settings.stallSeconds);
}

QString CurlEasy::unfinishedGreeting() const {
    return QStringLiteral(
               "the server did not finish its greeting and the secure connection within %1 seconds.")
        .arg(m_settings.stallSeconds);
}

QString CurlEasy::stalled() const {
    return QStringLiteral("the server did not answer in time (nothing came for %1 seconds).")
        .arg(m_settings.stallSeconds);
}

// Blocks until the socket is ready and charges the time to m_waited. On false the reason is in
// *why, which must not be null.
bool CurlEasy::waitFor(short events, QString* why) {
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(m_curl, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK || socket == CURL_SOCKET_BAD) {
        *why = QStringLiteral("the connection to the server was lost.");
        return false;
    }
    pollfd entry{socket, events, 0};
    int ready = 0;
    bool byDeadline = false;
    do {
        const qint64 stallMs = qint64{std::max(1, m_settings.stallSeconds)} * 1000;
        const qint64 budgetMs = std::max<qint64>(0, budgetLeft().count());
        // poll sleeps for the shorter of the two limits, and byDeadline remembers which one it
        // was, to word the reason. With 60 seconds of stall limit and 5 of budget it sleeps at
        // most 5 and reports tooSlow. A spent budget gives 0, so poll only looks and does not
        // sleep.
        byDeadline = budgetMs < stallMs;
        const auto before = std::chrono::steady_clock::now();
        ready = ::poll(&entry, 1, static_cast<int>(std::min(stallMs, budgetMs)));
        // A signal can end poll early with EINTR; the time slept is already charged here, so the
        // next round works with a smaller budget.
        m_waited += std::chrono::steady_clock::now() - before;
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) {
        *why = byDeadline ? tooSlow() : stalled();
        return false;
    }
    if (ready < 0) {
        *why = QStringLiteral("the connection was broken (%1).")
                   .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

bool CurlEasy::sendRaw(const QByteArray& bytes, QString* why) {
    qsizetype sent = 0;
    // curl_easy_send may take only part of the bytes, so the rest is offered again from sent on;
    // an empty array succeeds without a call.
    while (sent < bytes.size()) {
        std::size_t n = 0;
        const CURLcode code = curl_easy_send(m_curl, bytes.constData() + sent,
                                             static_cast<std::size_t>(bytes.size() - sent), &n);
        if (code == CURLE_AGAIN) {
            if (!waitFor(POLLOUT, why))
                return false;
            continue;
        }
        if (code != CURLE_OK) {
            *why = code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_SEND_ERROR
                       ? QStringLiteral("the connection to the server was lost.")
                       : explain(code, nullptr);
            return false;
        }
        sent += static_cast<qsizetype>(n);
        m_moved += static_cast<qint64>(n);
    }
    return true;
}

qint64 CurlEasy::receiveRaw(char* into, qint64 room, QString* why) {
    for (;;) {
        std::size_t n = 0;
        // Reading comes before waiting, because TLS may already hold decoded bytes that poll on
        // the socket would not report.
        const CURLcode code = curl_easy_recv(m_curl, into, static_cast<std::size_t>(room), &n);
        if (code == CURLE_OK) {
            m_moved += static_cast<qint64>(n);
            return static_cast<qint64>(n);
        }
        if (code == CURLE_AGAIN) {
            if (!waitFor(POLLIN, why))
                return -1;
            continue;
        }
        *why = code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_RECV_ERROR
                   ? QStringLiteral("the connection to the server was lost.")
                   : explain(code, nullptr);
        return -1;
    }
}

CurlEasy::Result CurlEasy::send(const QString& from, const QStringList& recipients, const QByteArray& message,
                                const std::function<bool(qint64, qint64)>& progress) {
    curl_easy_setopt(m_curl, CURLOPT_URL, m_settings.endpoint.url.toUtf8().constData());
    curl_easy_setopt(m_curl, CURLOPT_MAIL_FROM, ('<' + from.toUtf8() + '>').constData());
    struct curl_slist* rcpt = nullptr;
    for (const QString& recipient : recipients)
        rcpt = curl_slist_append(rcpt, ('<' + recipient.toUtf8() + '>').constData());
    curl_easy_setopt(m_curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(m_curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(m_curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
    // onRead copies from this member while perform runs; QByteArray shares its data, so the
    // message is not duplicated here.
    m_upload = message;
    m_uploaded = 0;
    m_uploadProgress = progress;
    Result result = perform();
    // Dropped so that a later perform cannot call back into this caller, whose captured variables
    // may be gone by then.
    m_uploadProgress = nullptr;
    m_upload.clear();
    // The handle holds the bare list pointer, so it is cleared before the list is freed.
    curl_easy_setopt(m_curl, CURLOPT_MAIL_RCPT, nullptr);
    curl_slist_free_all(rcpt);
    return result;
}

// Runs one transfer and then adds its time and bytes to the session's totals. A reason set by
// onProgress wins over libcurl's text, which would only speak of an aborted callback. A cancel by
// the caller sets no reason, so it is explained from libcurl's code.
CurlEasy::Result CurlEasy::perform() {
    m_errorBuffer[0] = '\0';
    m_abortReason.clear();
    m_performStart = m_lastMove = std::chrono::steady_clock::now();
    m_performMoved = 0;
    const CURLcode code = curl_easy_perform(m_curl);
    m_waited += std::chrono::steady_clock::now() - m_performStart;
    m_moved += m_performMoved;
    Result result;
    result.ok = code == CURLE_OK;
    result.code = code;
    if (!result.ok) {
        // libcurl's own wait for a reply line may end a connection before the deadline does.
        if (m_abortReason.isEmpty() && m_connecting && code == CURLE_OPERATION_TIMEDOUT)
            m_abortReason = unfinishedGreeting();
        result.explanation = !m_abortReason.isEmpty() ? m_abortReason : explain(code, m_errorBuffer);
        long response = 0;
        curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &response);
        // The prefix also fits smtps. A recipient refused with reply 550 adds "The server answered
        // 550."
        if (response >= 400 && m_settings.endpoint.url.startsWith(QLatin1String("smtp")))
            result.explanation += QStringLiteral(" The server answered %1.").arg(response);
    }
    return result;
}

// Nothing this program asks for comes back as a body; what a server sends anyway is dropped, not
// written to standard output as libcurl would by default.
std::size_t CurlEasy::onWrite(char*, std::size_t size, std::size_t count, void*) {
    // A smaller count would make libcurl end the transfer with a write error.
    return size * count;
}

std::size_t CurlEasy::onRead(char* data, std::size_t size, std::size_t count, void* self) {
    auto* easy = static_cast<CurlEasy*>(self);
    const qsizetype room = static_cast<qsizetype>(size * count);
    // With 100000 bytes to send and room for 65536, the first call gives 65536 and the second
    // 34464; a further call gives 0, which libcurl takes as the end of the data.
    const qsizetype n = qMin(room, easy->m_upload.size() - easy->m_uploaded);
    std::memcpy(data, easy->m_upload.constData() + easy->m_uploaded, static_cast<std::size_t>(n));
    easy->m_uploaded += n;
    return static_cast<std::size_t>(n);
}

// libcurl calls this about once a second even while nothing moves, so the deadline holds to a second.
int CurlEasy::onProgress(void* self, curl_off_t, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow) {
    auto* easy = static_cast<CurlEasy*>(self);
    const auto now = std::chrono::steady_clock::now();
    const qint64 moved = static_cast<qint64>(dlNow + ulNow);
    if (moved != easy->m_performMoved) {
        easy->m_performMoved = moved;
        easy->m_lastMove = now;
    }
    // The transfer so far counts as waiting and moving, as if it had already ended.
    const auto waited = easy->m_waited;
    const qint64 movedBefore = easy->m_moved;
    // The totals are raised only for budgetLeft and tooSlow and put back below, because perform
    // adds this transfer itself at its end; left raised, they would count it again on each call.
    // With 20 seconds waited before, 45 in this transfer, no bytes moved and a limit of 60, -5
    // seconds are left, so the transfer is slow.
    easy->m_waited += now - easy->m_performStart;
    easy->m_moved += moved;
    const bool slow = easy->budgetLeft().count() < 0;
    // libcurl counts no bytes of the greeting and the STLS exchange, so a server that sends
    // something but never finishes them looks stalled; it is given the first seconds only.
    if (slow && easy->m_connecting)
        easy->m_abortReason = easy->unfinishedGreeting();
    else if (slow)
        easy->m_abortReason = easy->tooSlow();
    easy->m_waited = waited;
    easy->m_moved = movedBefore;
    // Silence is not judged while connecting, since the uncounted greeting would look like
    // silence; there only the budget applies.
    if (!slow && !easy->m_connecting &&
        now - easy->m_lastMove > std::chrono::seconds(std::max(1, easy->m_settings.stallSeconds)))
        easy->m_abortReason = easy->stalled();
    if (!easy->m_abortReason.isEmpty())
        return 1; // ends the transfer
    if (easy->m_uploadProgress && !easy->m_uploadProgress(ulNow, ulTotal))
        return 1; // cancels the transfer
    return 0;
}

curl_socket_t CurlEasy::openSocket(void*, curlsocktype, struct curl_sockaddr* address) {
    // SOCK_CLOEXEC keeps the socket out of programs this process starts. On failure socket gives
    // -1, which is CURL_SOCKET_BAD, so libcurl sees that no socket was opened.
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

} // namespace nuvro::mailcore
