#pragma once

// The test authorization server (tools/mailservers/authserver.py) on 127.0.0.1 at a free port, one
// per object, stopped when the object goes away (or by its watchdog, should the test crash).

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <stdexcept>

namespace nuvro::testing {

class AuthServer {
public:
    explicit AuthServer(const QStringList& extraArguments = {}) {
        if (!m_dir.isValid())
            throw std::runtime_error("no temporary folder for the authorization server");
        const QString portFile = m_dir.filePath(QStringLiteral("port"));
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        QStringList{script(), QStringLiteral("--port-file"), portFile,
                                    QStringLiteral("--log"), logPath(), QStringLiteral("--owner-pid"),
                                    QString::number(QCoreApplication::applicationPid())} +
                            extraArguments);
        for (int i = 0; i < 1000 && !QFileInfo::exists(portFile); ++i)
            QThread::msleep(10);
        QFile f(portFile);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("the authorization server did not start");
        m_port = static_cast<quint16>(f.readAll().trimmed().toUInt());
    }

    ~AuthServer() {
        m_process.kill();
        m_process.waitForFinished(3000);
    }

    AuthServer(const AuthServer&) = delete;
    AuthServer& operator=(const AuthServer&) = delete;

    QString url(const char* path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QLatin1String(path));
    }
    quint16 port() const { return m_port; }
    QString logPath() const { return m_dir.filePath(QStringLiteral("authserver.log")); }

    // A form POST (or a GET without a form); the JSON object answered.
    QJsonObject call(const char* path, const QList<QPair<QString, QString>>& form = {},
                     bool get = false) const {
        QByteArray body;
        for (const auto& [key, value] : form)
            body += (body.isEmpty() ? "" : "&") + QUrl::toPercentEncoding(key) + '=' +
                    QUrl::toPercentEncoding(value);
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), m_port);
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
    void configure(const QList<QPair<QString, QString>>& settings) const { call("/admin/config", settings); }
    // Tokens for user without a sign-in, as the token endpoint answers them.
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
    int count(const char* key) const {
        return state().value(QLatin1String("counts")).toObject().value(QLatin1String(key)).toInt();
    }
    bool introspectActive(const QString& token) const {
        return call("/introspect", {{QStringLiteral("token"), token}})
                   .value(QLatin1String("active"))
                   .toString() == QLatin1String("true");
    }

private:
    static QString script() {
        const QByteArray source = qgetenv("NUVRO_SOURCE_DIR");
        if (source.isEmpty())
            throw std::runtime_error("NUVRO_SOURCE_DIR is not set");
        return QFile::decodeName(source) + QStringLiteral("/tools/mailservers/authserver.py");
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

} // namespace nuvro::testing
