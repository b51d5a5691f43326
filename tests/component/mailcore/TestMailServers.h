#pragma once

// Real mail servers for component tests: Dovecot (POP3 with STLS, POP3S) and an SMTP server
// (plain, STARTTLS, TLS from the start; AUTH) that delivers into the Maildirs Dovecot serves.
// Both listen on 127.0.0.1 on free ports, with a test CA, in a temporary folder of their own, so
// test programs can run in parallel. They are started by tools/mailservers/mailservers.py and
// stopped when the object goes away (or, should the test program crash, by a watchdog).
//
// Use TestMailServers::shared() to start them once per test program.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace nuvro::testing {

class TestMailServers {
public:
    // withOAuth: also the authorization server of tools/mailservers/authserver.py, whose access
    // tokens Dovecot and the SMTP server take besides the passwords; Dovecot offers the SASL
    // mechanisms named (comma-separated), XOAUTH2 and OAUTHBEARER when none are.
    explicit TestMailServers(bool withOAuth = false, const QString& oauthMechanisms = {}) {
        if (!m_dir.isValid())
            throw std::runtime_error("no temporary folder for the mail servers");
        QStringList args{QStringLiteral("start"), m_dir.path(), QStringLiteral("--owner-pid"),
                         QString::number(QCoreApplication::applicationPid())};
        if (withOAuth)
            args.append(QStringLiteral("--oauth"));
        if (withOAuth && !oauthMechanisms.isEmpty())
            args.append(oauthMechanisms);
        run(args);
        QFile env(m_dir.filePath(QStringLiteral("servers.env")));
        if (!env.open(QIODevice::ReadOnly))
            throw std::runtime_error("the mail servers wrote no servers.env");
        for (const QByteArray& line : env.readAll().split('\n')) {
            const qsizetype eq = line.indexOf('=');
            if (eq > 0)
                m_env.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
        }
        for (const QString& pair : value("USERS").split(u',')) {
            const qsizetype colon = pair.indexOf(u':');
            m_passwords.insert(pair.left(colon), pair.mid(colon + 1));
        }
    }

    ~TestMailServers() {
        for (QProcess* proxy : m_proxies) {
            proxy->kill();
            proxy->waitForFinished(3000);
            delete proxy;
        }
        try {
            run({QStringLiteral("stop"), m_dir.path()});
        } catch (...) {
        }
    }

    TestMailServers(const TestMailServers&) = delete;
    TestMailServers& operator=(const TestMailServers&) = delete;

    // One set of servers for the whole test program, started on first use.
    static TestMailServers& shared() {
        static std::unique_ptr<TestMailServers> servers = std::make_unique<TestMailServers>();
        return *servers;
    }

    QString host() const { return value("HOST"); }
    quint16 pop3Port() const { return port("POP3_PORT"); }   // plain, offers STLS
    quint16 pop3sPort() const { return port("POP3S_PORT"); } // TLS from the start
    quint16 smtpPort() const { return port("SMTP_PORT"); }   // plain, no TLS
    quint16 smtpStartTlsPort() const { return port("SMTP_STARTTLS_PORT"); }
    quint16 smtpsPort() const { return port("SMTPS_PORT"); }
    // "host:port" as an account row holds an incoming server.
    QString popHost(quint16 portNumber) const { return host() + u':' + QString::number(portNumber); }

    QString caFile() const { return value("CA_FILE"); }            // the CA that signed the servers
    QString otherCaFile() const { return value("OTHER_CA_FILE"); } // same name, other key
    QString folder() const { return m_dir.path(); }

    // Users: alice, bob, carol, dave, erin, frank; address user@example.test.
    QString password(const QString& user) const { return m_passwords.value(user); }
    QString address(const QString& user) const { return user + u'@' + value("DOMAIN"); }
    QString maildir(const QString& user) const {
        return value("MAIL_ROOT") + u'/' + user + QStringLiteral("/Maildir");
    }

    // Messages waiting in a user's Maildir (what the POP3 server will list).
    int waitingCount(const QString& user) const {
        return static_cast<int>(QDir(maildir(user) + QStringLiteral("/new")).entryList(QDir::Files).size() +
                                QDir(maildir(user) + QStringLiteral("/cur")).entryList(QDir::Files).size());
    }

    // Removes every message of a user.
    void clearMailbox(const QString& user) const {
        for (const char* sub : {"/new", "/cur"}) {
            QDir dir(maildir(user) + QLatin1String(sub));
            for (const QString& name : dir.entryList(QDir::Files))
                dir.remove(name);
        }
    }

    // Drops a raw message (LF or CRLF line ends) into a user's Maildir, as a local delivery would.
    void deliver(const QString& user, const QByteArray& raw) const {
        const QString md = maildir(user);
        const QString name =
            QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".nuvrotest");
        const QString tmp = md + QStringLiteral("/tmp/") + name;
        QFile f(tmp);
        if (!f.open(QIODevice::WriteOnly) || f.write(raw) != raw.size())
            throw std::runtime_error("cannot write a test message");
        f.close();
        struct stat owner = {};
        if (::stat(QFile::encodeName(md).constData(), &owner) == 0 && ::getuid() == 0) {
            if (::chown(QFile::encodeName(tmp).constData(), owner.st_uid, owner.st_gid) != 0)
                throw std::runtime_error("cannot hand a test message to the mail user");
        }
        if (!QFile::rename(tmp, md + QStringLiteral("/new/") + name))
            throw std::runtime_error("cannot deliver a test message");
    }

    // What the SMTP server accepted, one object per message: listener ("plain", "starttls", "smtps"),
    // tls, login, mail_from, rcpt_tos, files (the Maildir files it wrote), size.
    QList<QJsonObject> smtpLog() const {
        QList<QJsonObject> entries;
        QFile f(value("SMTP_LOG"));
        if (f.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : f.readAll().split('\n')) {
                if (!line.trimmed().isEmpty())
                    entries.append(QJsonDocument::fromJson(line).object());
            }
        }
        return entries;
    }

    // Ends every POP3 session of a user from the server's side, as a server restart would, and
    // waits until the server has let them go.
    void kick(const QString& user) const {
        doveadm({QStringLiteral("kick"), user});
        for (int i = 0; i < 300 && doveadm({QStringLiteral("who"), user}).contains(user.toUtf8()); ++i)
            QThread::msleep(10);
    }

    // The authorization server's address, with OAuth.
    QString oauthUrl() const { return value("OAUTH_URL"); }

    QString dovecotLog() const {
        QFile f(value("DOVECOT_LOG"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // How often the text stands in Dovecot's log once it stands there at least `expected` times, or
    // after a few seconds: Dovecot's log process writes a session's lines a moment after the session
    // has ended (Dovecot 2.4 later than 2.3).
    qsizetype logCount(const QString& text, qsizetype expected) const {
        qsizetype count = dovecotLog().count(text);
        for (int i = 0; i < 500 && count < expected; ++i) {
            QThread::msleep(10);
            count = dovecotLog().count(text);
        }
        return count;
    }

    // Dovecot's log line of each login of the user, oldest first: "Login: user=<bob>, ..." in
    // Dovecot 2.3, "Logged in: user=<bob>, ..." in 2.4.
    QStringList loginLines(const QString& user) const {
        const QRegularExpression line(
            QStringLiteral(": (?:Login|Logged in): user=<%1>,[^\n]*").arg(QRegularExpression::escape(user)));
        QStringList found;
        for (auto it = line.globalMatch(dovecotLog()); it.hasNext();)
            found << it.next().captured(0);
        return found;
    }

    // A proxy in front of targetPort that cuts each connection after cutAfter bytes from the server.
    // Returns its port; it stops with this object.
    quint16 startDropProxy(quint16 targetPort, qint64 cutAfter) {
        const QString portFile = m_dir.filePath(
            QStringLiteral("dropproxy-%1.port").arg(QUuid::createUuid().toString(QUuid::Id128)));
        auto* proxy = new QProcess;
        proxy->setProcessChannelMode(QProcess::ForwardedChannels);
        proxy->start(QStringLiteral("/usr/bin/python3"),
                     {script(QStringLiteral("dropproxy.py")), QString::number(targetPort),
                      QString::number(cutAfter), portFile});
        m_proxies.append(proxy);
        for (int i = 0; i < 500 && !QFileInfo::exists(portFile); ++i)
            QThread::msleep(10);
        QFile f(portFile);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("the drop proxy did not start");
        return static_cast<quint16>(f.readAll().trimmed().toUInt());
    }

private:
    QString value(const char* key) const { return m_env.value(QLatin1String(key)); }
    quint16 port(const char* key) const { return static_cast<quint16>(value(key).toUInt()); }

    static QString script(const QString& name) {
        const QByteArray source = qgetenv("NUVRO_SOURCE_DIR");
        if (source.isEmpty())
            throw std::runtime_error("NUVRO_SOURCE_DIR is not set");
        return QFile::decodeName(source) + QStringLiteral("/tools/mailservers/") + name;
    }

    QByteArray doveadm(const QStringList& args) const {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("doveadm"), QStringList{QStringLiteral("-c"), value("DOVECOT_CONF")} + args);
        if (!p.waitForFinished(30000) || p.exitCode() != 0)
            throw std::runtime_error("doveadm " + args.first().toStdString() +
                                     " failed: " + p.readAll().toStdString());
        return p.readAll();
    }

    void run(const QStringList& args) const {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        // The servers outlive this call; their output goes to files, never into our pipe.
        p.start(QStringLiteral("/usr/bin/python3"),
                QStringList{script(QStringLiteral("mailservers.py"))} + args);
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            throw std::runtime_error("mailservers.py " + args.first().toStdString() +
                                     " failed: " + p.readAll().toStdString());
    }

    QTemporaryDir m_dir;
    QMap<QString, QString> m_env;
    QMap<QString, QString> m_passwords;
    QList<QProcess*> m_proxies;
};

} // namespace nuvro::testing
