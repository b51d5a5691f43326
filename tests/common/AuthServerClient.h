#pragma once

// The tests' side of the loopback authorization server (tools/mailservers/authserver.py): its
// requests answered with JSON, and the admin calls the tests drive it with. The server runs
// elsewhere (started by the mail servers with --oauth, or by AuthServer in the OAuth tests).

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <QUrl>
#include <stdexcept>

namespace nuvro::testing {

class AuthServerClient {
public:
    using Form = QList<QPair<QString, QString>>;

    // baseUrl: "http://127.0.0.1:PORT".
    explicit AuthServerClient(QString baseUrl = {}) : m_base(std::move(baseUrl)) {}

    QString url(const char* path = "") const { return m_base + QLatin1String(path); }

    // A form POST (or a GET without a form); the JSON object answered, also on an HTTP error.
    QJsonObject call(const char* path, const Form& form = {}, bool get = false) const {
        QByteArray body;
        for (const auto& [key, value] : form)
            body += (body.isEmpty() ? "" : "&") + QUrl::toPercentEncoding(key) + '=' +
                    QUrl::toPercentEncoding(value);
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(QUrl(m_base).port()));
        if (!socket.waitForConnected(5000))
            throw std::runtime_error("the authorization server does not answer");
        socket.write((get ? "GET " : "POST ") + QByteArray(path) +
                     " HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\n\r\n" + body);
        QByteArray reply;
        while (socket.waitForReadyRead(10000) || socket.bytesAvailable() > 0)
            reply += socket.readAll();
        reply += socket.readAll();
        return QJsonDocument::fromJson(reply.mid(reply.indexOf("\r\n\r\n") + 4)).object();
    }

    QJsonObject state() const { return call("/admin/state", {}, true); }
    void configure(const Form& settings) const { call("/admin/config", settings); }
    // Tokens for user without a sign-in, as the token endpoint answers them (access_token,
    // refresh_token, expires_in, ...).
    QJsonObject issue(const QString& user) const {
        return call("/admin/issue", {{QStringLiteral("user"), user}});
    }
    // The refresh tokens the server still takes for user.
    QStringList liveRefreshTokens(const QString& user) const {
        QStringList tokens;
        for (const auto& t : state().value(QLatin1String("refresh_tokens")).toObject().value(user).toArray())
            tokens.append(t.toString());
        return tokens;
    }
    // Requests counted by the server: "/token:refresh_token", "/devicecode", ...
    int count(const char* key) const {
        return state().value(QLatin1String("counts")).toObject().value(QLatin1String(key)).toInt();
    }
    bool introspectActive(const QString& token) const {
        return call("/introspect", {{QStringLiteral("token"), token}})
                   .value(QLatin1String("active"))
                   .toString() == QLatin1String("true");
    }
    inline static const QString kClient = QStringLiteral("nuvro-test");
    inline static const QString kScope = QStringLiteral("mail offline_access");

protected:
    void setBase(QString baseUrl) { m_base = std::move(baseUrl); }

private:
    QString m_base;
};

} // namespace nuvro::testing
