// The mail manager against servers that misbehave on purpose (tests/component/mail/scripted_pop3.py
// and scripted_smtp.py on loopback): endless and oversized replies, trickling and stalled servers,
// a server without STLS, UTF8 mode, odd framing, a mailbox too large for one run.

#include "platform/error/Error.h"
#include "platform/mail/MailManager.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>

using namespace nuvro::mailcore;

namespace {

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One scripted server in a folder of its own, killed with the object.
class ScriptedServer {
public:
    ScriptedServer(const char* script, const QString& mode) {
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {qEnvironmentVariable("NUVRO_SOURCE_DIR") + QStringLiteral("/tests/component/mail/") +
                             QString::fromLatin1(script),
                         m_dir.path(), mode});
        m_process.waitForStarted();
        const QString portFile = m_dir.filePath(QStringLiteral("port"));
        QDeadlineTimer deadline(60000); // Python starts slowly on a busy machine
        while (!QFile::exists(portFile) && !deadline.hasExpired())
            QThread::msleep(10);
        m_port = QString::fromLatin1(readFile(portFile));
    }
    ~ScriptedServer() {
        m_process.kill();
        m_process.waitForFinished();
    }
    QString host() const { return QStringLiteral("127.0.0.1:") + m_port; }
    int port() const { return m_port.toInt(); }
    QByteArray commands() const { return readFile(m_dir.filePath(QStringLiteral("commands.log"))); }
    QByteArray received() const { return readFile(m_dir.filePath(QStringLiteral("received.log"))); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_port;
};

const QString kPassword = QStringLiteral("bob-secret");

// A manager for the scripted POP3 server, which offers no STLS: its host may log in in clear text.
void usePop(MailManager& mm, const ScriptedServer& server) {
    mm.SetPopHost(server.host());
    mm.SetPopUsername(QStringLiteral("bob"));
    mm.SetPopPassword(kPassword);
    mm.SetPlainLoginHosts({QStringLiteral("127.0.0.1")});
}

TEST(HostileServers, RepliesPastTheirCeilingEndTheSessionAndDeleteNothing) {
    const struct {
        const char* mode;
        QStringList expected; // any of these
    } cases[] = {
        // libcurl's own ceiling for the greeting, in the words of libcurl 7.88 and of 8.6 and later.
        {"endless-greeting",
         {QStringLiteral("Too large response"),
          QStringLiteral("A value or data field grew larger than allowed")}},
        {"trickle-greeting",
         {QStringLiteral("did not finish its greeting and the secure connection within 2 seconds")}},
        {"endless-status", {QStringLiteral("status line longer than 4096 octets")}},
        {"endless-line", {QStringLiteral("holds a line longer than 16777216 octets")}},
        {"oversized", {QStringLiteral("sent more than")}},
        {"absurd-list", {QStringLiteral("with a size of 9200000000000000000 octets")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        ScriptedServer server("scripted_pop3.py", QString::fromLatin1(c.mode));
        MailManager mm;
        usePop(mm, server);
        mm.SetTimeouts(2, 1024);
        EXPECT_THROW(mm.FetchAll(), nuvro::Error);
        EXPECT_TRUE(std::any_of(c.expected.begin(), c.expected.end(), [&](const QString& e) {
            return mm.LastErrorText().contains(e);
        })) << mm.LastErrorText().toStdString();
        EXPECT_EQ(mm.DeleteFetched(), 0);
        EXPECT_FALSE(server.commands().contains("DELE")) << server.commands().toStdString();
    }
}

// A byte now and then restarts no timer: the session must average a least rate once its first
// seconds are over. Small limits keep the test short; the defaults are 60 s and 1 KB/s.
TEST(HostileServers, TricklingOrStalledServersAreGivenUpByTheSetLimits) {
    {
        SCOPED_TRACE("POP3, a message one byte at a time");
        ScriptedServer server("scripted_pop3.py", QStringLiteral("trickle"));
        MailManager mm;
        usePop(mm, server);
        mm.SetTimeouts(2, 1024);
        QElapsedTimer clock;
        clock.start();
        EXPECT_THROW(mm.FetchAll(), nuvro::Error);
        EXPECT_LT(clock.elapsed(), 20000);
        EXPECT_TRUE(mm.LastErrorText().contains(QLatin1String("sent too slowly")))
            << mm.LastErrorText().toStdString();
        EXPECT_FALSE(server.commands().contains("DELE"));
    }
    // A greeting that never ends may meet libcurl's wait for a reply line first; both end it in time.
    const struct {
        const char* mode;
        QStringList expected; // any of these
    } smtpCases[] = {
        {"trickle", {QStringLiteral("sent too slowly"), QStringLiteral("did not answer in time")}},
        {"stall-after-data", {QStringLiteral("did not answer in time")}},
    };
    for (const auto& c : smtpCases) {
        SCOPED_TRACE(c.mode);
        ScriptedServer server("scripted_smtp.py", QString::fromLatin1(c.mode));
        MailManager mm;
        mm.SetSmtpHost(QStringLiteral("127.0.0.1"));
        mm.SetSmtpPort(server.port());
        mm.SetTimeouts(2, 1024);
        MailMessage m;
        m.AddTo(QString(), QStringLiteral("bob@example.test"));
        m.SetFrom(QStringLiteral("alice@example.test"));
        m.SetSubject(QStringLiteral("stalled"));
        m.SetBody(QStringLiteral("body"));
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(mm.SendEmail(m), 0);
        EXPECT_LT(clock.elapsed(), 20000);
        EXPECT_TRUE(std::any_of(c.expected.begin(), c.expected.end(), [&](const QString& text) {
            return mm.LastErrorText().contains(text);
        })) << mm.LastErrorText().toStdString();
    }
}

TEST(HostileServers, WithoutStlsThePasswordGoesOnlyToHostsAllowedAPlainLogin) {
    ScriptedServer server("scripted_pop3.py", QStringLiteral("normal"));
    MailManager refused;
    usePop(refused, server);
    refused.SetPlainLoginHosts({QStringLiteral("mail.example.test"), QStringLiteral("127.0.0.2")});
    EXPECT_EQ(refused.VerifyPopLogin(), 0);
    EXPECT_TRUE(refused.LastErrorText().contains(QLatin1String("does not offer a secure connection (STLS)")))
        << refused.LastErrorText().toStdString();
    EXPECT_THROW(refused.FetchAll(), nuvro::Error);
    EXPECT_FALSE(server.received().contains(kPassword.toUtf8())) << server.received().toStdString();
    EXPECT_FALSE(server.received().contains("PASS"));

    MailManager allowed;
    usePop(allowed, server);
    EXPECT_EQ(allowed.VerifyPopLogin(), 1) << allowed.LastErrorText().toStdString();
    EXPECT_TRUE(server.received().contains("PASS " + kPassword.toUtf8()));
}

TEST(HostileServers, Utf8ModeIsTurnedOnBeforeTheLoginWhenOffered) {
    ScriptedServer server("scripted_pop3.py", QStringLiteral("utf8"));
    MailManager mm;
    usePop(mm, server);
    const MailBundle bundle = mm.FetchAll();
    ASSERT_EQ(bundle.MessageCount(), 3);
    EXPECT_EQ(bundle.GetMessage(0).Subject(), QStringLiteral("שלום עולם"));
    const QByteArray commands = server.commands();
    EXPECT_TRUE(commands.indexOf("UTF8") >= 0 && commands.indexOf("UTF8") < commands.indexOf("USER"))
        << commands.toStdString();
}

TEST(HostileServers, OddFramingAndOldServersAreReadWhole) {
    {
        SCOPED_TRACE("bare LF, no status texts, dot-stuffed lines");
        ScriptedServer server("scripted_pop3.py", QStringLiteral("odd-framing"));
        MailManager mm;
        usePop(mm, server);
        const MailBundle bundle = mm.FetchAll();
        ASSERT_EQ(bundle.MessageCount(), 3);
        EXPECT_EQ(bundle.GetMessage(0).Subject(), QStringLiteral("dots"));
        EXPECT_TRUE(bundle.GetMessage(0).Body().contains(QStringLiteral(".starts with a dot\n..\nplain")))
            << bundle.GetMessage(0).Body().toStdString();
        EXPECT_EQ(bundle.GetMessage(2).Subject(), QStringLiteral("message 3"));
        EXPECT_EQ(mm.DeleteFetched(), 1);
    }
    {
        SCOPED_TRACE("no CAPA");
        ScriptedServer server("scripted_pop3.py", QStringLiteral("no-capa"));
        MailManager mm;
        usePop(mm, server);
        EXPECT_EQ(mm.FetchAll().MessageCount(), 3);
        EXPECT_FALSE(server.commands().contains("UTF8"));
    }
}

TEST(HostileServers, ServerIdsByMessageNumberAndNoneWhereTheServerHasNoUidl) {
    const struct {
        const char* mode;
        bool hasIds;
        bool asked; // without CAPA the server is asked; a CAPA without UIDL is taken at its word
    } cases[] = {
        {"normal", true, true},
        {"no-capa", true, true},
        {"no-uidl", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        ScriptedServer server("scripted_pop3.py", QString::fromLatin1(c.mode));
        MailManager mm;
        usePop(mm, server);
        const auto ids = mm.GetServerIds();
        ASSERT_TRUE(ids.has_value()) << mm.LastErrorText().toStdString();
        if (c.hasIds) {
            const QMap<qint64, QByteArray> expected{{1, "uid1"}, {2, "uid2"}, {3, "uid3"}};
            EXPECT_EQ(*ids, expected);
        } else {
            EXPECT_TRUE(ids->isEmpty());
        }
        EXPECT_EQ(server.commands().contains("UIDL"), c.asked);
        // The session goes on after the ids.
        EXPECT_EQ(mm.FetchAll().MessageCount(), 3);
    }
}

// 40000 waiting messages: a run takes the first 32767 and deletes only those; the rest wait.
TEST(HostileServers, AMailboxLargerThanOneRunIsTakenInParts) {
    ScriptedServer server("scripted_pop3.py", QStringLiteral("many"));
    MailManager mm;
    usePop(mm, server);
    EXPECT_EQ(mm.GetMailboxCount(), 32767);
    const MailBundle bundle = mm.FetchAll();
    ASSERT_EQ(bundle.MessageCount(), 32767);
    EXPECT_EQ(bundle.GetMessage(32766).Subject(), QStringLiteral("m32767"));
    EXPECT_EQ(mm.DeleteFetched(), 1) << mm.LastErrorText().toStdString();
    const QByteArray commands = server.commands();
    EXPECT_TRUE(commands.contains("\nDELE 32767\n"));
    EXPECT_FALSE(commands.contains("RETR 32768"));
    EXPECT_FALSE(commands.contains("DELE 32768"));
}

} // namespace
