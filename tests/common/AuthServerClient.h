#pragma once

// The tests' side of the loopback authorization server (tools/mailservers/authserver.py): its
// requests answered with JSON, and a grant taken for a user without the program, as a sign-in by
// device code gives it.

#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QString>
#include <stdexcept>

namespace nuvro::testing {

class AuthServerClient {
public:
    explicit AuthServerClient(QString url) : m_url(std::move(url)) {}

    QString url() const { return m_url; }

    // POSTs the form to path (GET for /admin/state) and returns the JSON answer, also on an HTTP error.
    QJsonObject request(const QString& path, const QMap<QString, QString>& form = {}) const {
        QStringList args{QStringLiteral("-c"), QStringLiteral(R"(
import sys, urllib.parse, urllib.request, urllib.error
url, form = sys.argv[1], dict(zip(sys.argv[2::2], sys.argv[3::2]))
data = None if url.endswith("/admin/state") else urllib.parse.urlencode(form).encode()
try:
    reply = urllib.request.urlopen(url, data=data, timeout=30)
except urllib.error.HTTPError as e:
    reply = e
sys.stdout.write(reply.read().decode())
)"),
                         m_url + path};
        for (auto it = form.begin(); it != form.end(); ++it)
            args << it.key() << it.value();
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"), args);
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            throw std::runtime_error("the authorization server did not answer " + path.toStdString() + ": " +
                                     p.readAllStandardError().toStdString());
        return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    }

    // access_token, refresh_token, expires_in, ... for user.
    QJsonObject grant(const QString& user) const {
        const QJsonObject device =
            request(QStringLiteral("/devicecode"),
                    {{QStringLiteral("client_id"), kClient}, {QStringLiteral("scope"), kScope}});
        request(QStringLiteral("/admin/approve"),
                {{QStringLiteral("user_code"), device.value(QStringLiteral("user_code")).toString()},
                 {QStringLiteral("user"), user}});
        return request(
            QStringLiteral("/token"),
            {{QStringLiteral("grant_type"), QStringLiteral("urn:ietf:params:oauth:grant-type:device_code")},
             {QStringLiteral("device_code"), device.value(QStringLiteral("device_code")).toString()},
             {QStringLiteral("client_id"), kClient}});
    }

    void configure(const QString& key, const QString& value) const {
        request(QStringLiteral("/admin/config"), {{key, value}});
    }

    inline static const QString kClient = QStringLiteral("nuvro-test");
    inline static const QString kScope = QStringLiteral("mail offline_access");

private:
    QString m_url;
};

} // namespace nuvro::testing
