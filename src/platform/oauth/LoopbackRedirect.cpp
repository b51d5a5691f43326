/*
 * Runs a minimal one-purpose HTTP server that receives the browser's redirect at the end of a
 * sign-in. listen must come first, since uri needs the assigned port and await needs the open
 * server. await takes one connection at a time, answers unrelated requests and goes on waiting,
 * and returns at the first request that carries a code or an error, or when the time is up.
 */
#include "platform/oauth/LoopbackRedirect.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <memory>

namespace nuvro::oauth {

namespace {

// Reading stops once this much is held without the end of the headers, which bounds the memory one
// connection can use.
constexpr qsizetype kMaxRequest = 16 * 1024;

void answerBrowser(QTcpSocket& socket, const char* status, const QString& text) {
    const QByteArray page =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>NuvroAlerts</title></head>"
        "<body><p>" +
        text.toHtmlEscaped().toUtf8() + "</p></body></html>";
    socket.write(
        QByteArray("HTTP/1.1 ") + status +
        "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nConnection: close\r\n"
        "Content-Length: " +
        QByteArray::number(page.size()) + "\r\n\r\n" + page);
    // No event loop is running, so the page is sent only while these calls block. The limits keep
    // a browser that doesn't read from holding up the sign-in for long.
    socket.waitForBytesWritten(2000);
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(1000);
}

} // namespace

bool LoopbackRedirect::listen() {
    // Port 0 lets the system choose a free one; binding to LocalHost keeps other machines from
    // connecting.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString LoopbackRedirect::uri() const {
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort());
}

LoopbackRedirect::Answer LoopbackRedirect::await(const QString& state, int timeoutSeconds) {
    QElapsedTimer clock;
    clock.start();
    // At least one second is waited, even for zero or a negative timeout. The multiplication is
    // done in 64 bits, so large values don't overflow.
    const qint64 limit = qint64(qMax(1, timeoutSeconds)) * 1000;
    const auto left = [&] { return static_cast<int>(qMax<qint64>(0, limit - clock.elapsed())); };
    while (left() > 0) {
        if (!m_server.waitForNewConnection(left()))
            continue;
        std::unique_ptr<QTcpSocket> socket(m_server.nextPendingConnection());
        if (!socket)
            continue;
        QByteArray request;
        // The request may arrive in pieces, so reading goes on up to the blank line that ends the
        // headers. A silent connection is dropped after at most 10 seconds, or sooner when less
        // time is left.
        while (!request.contains("\r\n\r\n") && request.size() < kMaxRequest &&
               socket->waitForReadyRead(qMin(left(), 10000)))
            request += socket->readAll();
        // A request line such as "GET /?code=x&state=y HTTP/1.1" gives three words, the second
        // being the target.
        const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
        if (words.size() < 3 || words[0] != "GET") {
            answerBrowser(*socket, "400 Bad Request", QStringLiteral("Not a sign-in answer."));
            continue;
        }
        // The target is only a path with a query; a host is put in front so that QUrl can parse
        // it.
        const QUrl target(QStringLiteral("http://127.0.0.1") + QString::fromLatin1(words[1]));
        const QUrlQuery query(target);
        if (target.path() != QLatin1String("/") ||
            (!query.hasQueryItem(QStringLiteral("code")) && !query.hasQueryItem(QStringLiteral("error")))) {
            answerBrowser(*socket, "404 Not Found", QStringLiteral("Not found."));
            continue;
        }
        Answer answer;
        // The state is compared before code or error is looked at, so a foreign answer can neither
        // deliver a code nor report a refusal.
        if (query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != state) {
            answer.kind = Answer::Kind::WrongState;
            answerBrowser(
                *socket, "400 Bad Request",
                QStringLiteral("This answer does not belong to the sign-in in progress. Nothing was "
                               "signed in."));
            return answer;
        }
        if (query.hasQueryItem(QStringLiteral("error"))) {
            answer.kind = Answer::Kind::Refused;
            answer.error = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
            answerBrowser(*socket, "200 OK",
                          QStringLiteral("The sign-in was declined. You may close this window."));
            return answer;
        }
        answer.kind = Answer::Kind::Code;
        answer.code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
        answerBrowser(*socket, "200 OK", QStringLiteral("Signed in. You may close this window."));
        return answer;
    }
    // A default Answer has the kind TimedOut.
    return {};
}

} // namespace nuvro::oauth
