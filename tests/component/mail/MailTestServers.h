#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>
#include <sys/stat.h>
#include <unistd.h>

// The test SMTP, POP3 and POP3S servers (tools/mailservers) on free loopback ports in a folder of
// their own; stopped when the object goes (and by their watchdog if this process dies).
class MailTestServers {
public:
    MailTestServers() = default;
    ~MailTestServers() {
        if (m_started) {
            QProcess::execute(python(), {script(), QStringLiteral("stop"), m_dir.path()});
        }
    }
    MailTestServers(const MailTestServers&) = delete;
    MailTestServers& operator=(const MailTestServers&) = delete;

    // Empty on success, otherwise what went wrong. withOAuth: also the authorization server,
    // whose tokens the mail servers then take (OAUTH_URL).
    QString start(bool withOAuth = false) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        QStringList args{script(), QStringLiteral("start"), m_dir.path(), QStringLiteral("--owner-pid"),
                         QString::number(::getpid())};
        if (withOAuth) {
            args.append(QStringLiteral("--oauth"));
        }
        p.start(python(), args);
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            return QString::fromLocal8Bit(p.readAll());
        }
        m_started = true;
        QFile env(QDir(m_dir.path()).filePath(QStringLiteral("servers.env")));
        if (!env.open(QIODevice::ReadOnly)) {
            return QStringLiteral("no servers.env");
        }
        for (const QByteArray& line : env.readAll().split('\n')) {
            const int eq = line.indexOf('=');
            if (eq > 0) {
                m_env.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
            }
        }
        return {};
    }

    QString value(const QString& key) const { return m_env.value(key); }
    int port(const QString& key) const { return m_env.value(key).toInt(); }
    QString pop3Host() const { return QStringLiteral("127.0.0.1:") + value(QStringLiteral("POP3_PORT")); }
    static QString address(const QString& user) { return user + QStringLiteral("@example.test"); }
    static QString password(const QString& user) { return user + QStringLiteral("-secret"); }

    // Puts a raw message into a user's mailbox.
    void deliver(const QString& user, const QByteArray& raw) {
        QTemporaryDir tmp;
        QFile f(QDir(tmp.path()).filePath(QStringLiteral("m.eml")));
        f.open(QIODevice::WriteOnly);
        f.write(raw);
        f.close();
        QProcess::execute(python(), {script(), QStringLiteral("deliver"), m_dir.path(), user, f.fileName()});
    }

    // Puts many raw messages into a user's mailbox at once, as a local delivery would (written
    // aside, owned by the mailbox's owner, then moved in).
    bool deliverAll(const QString& user, const QList<QByteArray>& messages) {
        const QString maildir = QStringLiteral("%1/%2/Maildir").arg(value(QStringLiteral("MAIL_ROOT")), user);
        struct stat owner {};
        if (::stat(QFile::encodeName(maildir).constData(), &owner) != 0) {
            return false;
        }
        for (qsizetype i = 0; i < messages.size(); ++i) {
            const QString name = QStringLiteral("%1.%2.many").arg(++m_delivered).arg(::getpid());
            const QString aside = QStringLiteral("%1/tmp/%2").arg(maildir, name);
            QFile f(aside);
            if (!f.open(QIODevice::WriteOnly) || f.write(messages[i]) != messages[i].size()) {
                return false;
            }
            f.close();
            if (::chown(QFile::encodeName(aside).constData(), owner.st_uid, owner.st_gid) != 0 ||
                !QFile::rename(aside, QStringLiteral("%1/new/%2").arg(maildir, name))) {
                return false;
            }
        }
        return true;
    }

    // The messages waiting in a user's mailbox, as files.
    QStringList mailbox(const QString& user) const {
        QStringList files;
        for (const char* sub : {"new", "cur"}) {
            QDir d(QStringLiteral("%1/%2/Maildir/%3").arg(value(QStringLiteral("MAIL_ROOT")), user, sub));
            for (const QString& name : d.entryList(QDir::Files)) {
                files << d.filePath(name);
            }
        }
        return files;
    }

    QByteArray smtpLog() const {
        QFile f(value(QStringLiteral("SMTP_LOG")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static QString python() { return QStringLiteral("/usr/bin/python3"); }
    static QString sourceDir() { return qEnvironmentVariable("NUVRO_SOURCE_DIR"); }

private:
    static QString script() { return sourceDir() + QStringLiteral("/tools/mailservers/mailservers.py"); }

    QTemporaryDir m_dir;
    bool m_started = false;
    QHash<QString, QString> m_env;
    int m_delivered = 0;
};
