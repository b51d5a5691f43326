#pragma once

// The test authorization server (tools/mailservers/authserver.py) on 127.0.0.1 at a free port, one
// per object, stopped when the object goes away (or by its watchdog, should the test crash).

#include "common/AuthServerClient.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <stdexcept>

namespace nuvro::testing {

class AuthServer : public AuthServerClient {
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
        setBase(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
    }

    ~AuthServer() {
        m_process.kill();
        m_process.waitForFinished(3000);
    }

    AuthServer(const AuthServer&) = delete;
    AuthServer& operator=(const AuthServer&) = delete;

    quint16 port() const { return m_port; }
    QString logPath() const { return m_dir.filePath(QStringLiteral("authserver.log")); }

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
