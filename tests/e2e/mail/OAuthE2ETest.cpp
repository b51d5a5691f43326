// Signing in with OAuth 2.0 through the real program: `NuvroAlerts --authorize` by device code and
// by browser (a stand-in xdg-open first on the PATH), then the mail verbs with what it stored, and
// two runs that refresh the same login at once.

#include "common/AuthServerClient.h"
#include "component/mail/MailTestServers.h"
#include "platform/dataaccess/NuvroJumper.h"
#include "platform/oauth/TokenStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QProcess>
#include <QSqlQuery>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

using nuvro::testing::AuthServerClient;

namespace {

// Runs the real program as a child process against local mail and authorization servers, then
// checks what it left in the token store, the office database and the mailboxes. SetUp starts the
// servers first, because the settings file and the account row are filled with the addresses and
// ports they report. The child learns of the settings file and state folder through environment
// variables of this process, so these must be set before start(). A test then lets the sign-in go
// through or fail, waits in finish() and looks the login up by token address and account name.
class OAuthE2ETest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(m_state.isValid());
        const QString failure = m_servers.start(true);
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        writeSettings(true);
        auth().configure({{QStringLiteral("interval"), QStringLiteral("1")}}); // polls come quickly
        // Keeps the stored logins out of the user's own state folder. The children inherit it, and
        // the test's own TokenStore has to look in the same place.
        qputenv("XDG_STATE_HOME", m_state.path().toUtf8());
        db = std::make_unique<nuvro::data::NuvroJumper>(m_dir.path());
        db->Init(true);
        ASSERT_FALSE(db->SilentDataConnectError());
        QSqlQuery q(db->database());
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO tblBankOwner (Oid, OwenrName) VALUES (1, 'dana')")));
        // Ties the names together: the command line says 'dana', whose Oid 1 leads to this row,
        // and the row's login 'alice' is the name the tokens are stored under. The POP3 port is
        // part of the host text, while the SMTP port has a column of its own.
        ASSERT_TRUE(
            q.exec(QStringLiteral("INSERT INTO tblBankOwnerEmail (Oid, EmailAddress, EmailOG, EmailPOP3, "
                                  "EmailLogin, EmailPws, OGPort, OGSSL) VALUES (1, 'alice@example.test', "
                                  "'127.0.0.1', '127.0.0.1:%1', 'alice', '', '%2', '1')")
                       .arg(m_servers.value(QStringLiteral("POP3_PORT")),
                            m_servers.value(QStringLiteral("SMTP_STARTTLS_PORT")))));
    }
    void TearDown() override {
        // Members are destroyed in reverse order of declaration, so without this the database
        // would be closed only after m_dir had removed its folder.
        db.reset();
        // The environment belongs to the whole process; left set, these would point the next test
        // at deleted folders.
        qunsetenv("ORV_NUVRO_JUMPER_INI");
        qunsetenv("XDG_STATE_HOME");
    }

    // Device code, or else the browser with the authorization code.
    void writeSettings(bool deviceCode) {
        const QByteArray url = auth().url().toUtf8();
        QFile ini(QDir(m_dir.path()).filePath(QStringLiteral("OrvNuvroJumper.ini")));
        // WriteOnly truncates, so a second call in the same test replaces the earlier settings
        // instead of adding to them.
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // Just one of the last two addresses is written, and that choice is what selects the
        // sign-in flow.
        ini.write(
            "[Database]\nDatabase=office.db\n[Folders]\nDirShared=shared\nDirAppPath=.\n[Mail]\nCAFile=" +
            m_servers.value(QStringLiteral("CA_FILE")).toUtf8() +
            "\n[OAuth2]\nHosts=127.0.0.1\nClientId=" + AuthServerClient::kClient.toUtf8() +
            "\nScope=" + AuthServerClient::kScope.toUtf8() + "\nTokenUrl=" + url + "/token\n" +
            (deviceCode ? "DeviceAuthorizationUrl=" + url + "/devicecode\n"
                        : "AuthorizationUrl=" + url + "/authorize\n"));
        // Closing flushes the text to disk before a child can read it.
        ini.close();
        qputenv("ORV_NUVRO_JUMPER_INI", ini.fileName().toUtf8());
    }

    // Built anew on each call from the server's address; settings made through one client still
    // hold for the next because the server keeps them.
    AuthServerClient auth() const { return AuthServerClient(m_servers.value(QStringLiteral("OAUTH_URL"))); }
    // Must stay the same text as TokenUrl in writeSettings, since stored logins are looked up by
    // it.
    QString tokenUrl() const { return auth().url() + QStringLiteral("/token"); }

    std::unique_ptr<QProcess> start(const QStringList& args, const QProcessEnvironment& env = {}) const {
        auto p = std::make_unique<QProcess>();
        // With no environment given, the child inherits this process's, including what SetUp set.
        // A given one replaces it entirely, so it has to begin as a copy of the system
        // environment.
        if (!env.isEmpty()) {
            p->setProcessEnvironment(env);
        }
        p->start(qEnvironmentVariable("NUVRO_BIN_DIR") + QStringLiteral("/NuvroAlerts"), args);
        return p;
    }
    // The exit status, or -1 when the run did not end by itself.
    static int finish(QProcess& p, int timeoutMs = 60000) {
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            // Waits for the kill to take effect, so the child is gone before the test removes its
            // folders.
            p.waitForFinished();
            return -1;
        }
        // After a crash exitCode() means nothing, so that case also gives -1, which no normal exit
        // status (0 to 255) can equal.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // The device code the running sign-in waits on, once the server has handed it out.
    QString pendingUserCode() const {
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            const QJsonArray codes = auth().state().value(QStringLiteral("pending_user_codes")).toArray();
            if (!codes.isEmpty()) {
                // Taking the first is right only while a single sign-in is pending. On timeout the
                // result is empty.
                return codes.first().toString();
            }
            QThread::msleep(50);
        }
        return {};
    }

    // The permission bits of a file or folder.
    static unsigned mode(const QString& path) {
        struct stat st = {};
        // The mask drops the file type: a regular file's 0100600 becomes 0600. A failed stat gives
        // 0, which matches none of the expected modes.
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777U : 0U;
    }

    int count(const QString& sql) const {
        QSqlQuery q(db->database());
        // A failed query gives -1, so it can't pass for a count of zero.
        return q.exec(sql) && q.next() ? q.value(0).toInt() : -1;
    }

    void deliver(const QByteArray& subject) {
        m_servers.deliver(QStringLiteral("alice"),
                          "From: a@example.test\r\nSubject: " + subject +
                              "\r\nDate: Tue, 05 Mar 2024 09:07:00 +0000\r\n\r\nbody\r\n");
    }

    MailTestServers m_servers;
    std::unique_ptr<nuvro::data::NuvroJumper> db;
    QTemporaryDir m_dir;
    QTemporaryDir m_state;
};

TEST_F(OAuthE2ETest, DeviceCodeSignInIsKeptPrivatelyAndTheVerbsUseIt) {
    // Returns while the program is still waiting for approval; calling finish() before the
    // approval below would only run into the timeout.
    auto authorize = start({QStringLiteral("--authorize"), QStringLiteral("dana")});
    const QString userCode = pendingUserCode();
    ASSERT_FALSE(userCode.isEmpty());
    auth().call("/admin/approve",
                {{QStringLiteral("user_code"), userCode}, {QStringLiteral("user"), QStringLiteral("alice")}});
    ASSERT_EQ(finish(*authorize), 0) << authorize->readAllStandardError().toStdString();
    const QString printed = QString::fromLocal8Bit(authorize->readAllStandardOutput());
    EXPECT_TRUE(printed.contains(userCode)) << printed.toStdString();
    EXPECT_TRUE(printed.contains(auth().url() + QStringLiteral("/device"))) << printed.toStdString();

    const nuvro::oauth::TokenStore store;
    EXPECT_EQ(mode(store.filePath(tokenUrl(), QStringLiteral("alice"))), 0600);
    EXPECT_EQ(mode(store.folder()), 0700);
    const auto entry = store.read(tokenUrl(), QStringLiteral("alice"));
    ASSERT_TRUE(entry);
    EXPECT_FALSE(printed.contains(entry->accessToken));
    EXPECT_FALSE(printed.contains(entry->refreshToken));

    deliver("signed in");
    auto download = start({QStringLiteral("GetEmails;dana;1")});
    ASSERT_EQ(finish(*download), 0);
    auto send = start({QStringLiteral("SendEmails;bob@example.test;dana;subject;body")});
    ASSERT_EQ(finish(*send), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tblCaseActEmails WHERE msgSubject = 'signed in'")),
              1);
    EXPECT_EQ(m_servers.mailbox(QStringLiteral("bob")).size(), 1);
    // The log lies beside the program, in the folder start() runs it from.
    QFile log(QDir(qEnvironmentVariable("NUVRO_BIN_DIR")).filePath(QStringLiteral("AlertLog.txt")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_FALSE(log.readAll().contains(entry->accessToken.toUtf8()));
}

// The browser flow: xdg-open is a stand-in that notes its arguments and follows the address to the
// program's loopback listener, as a browser would after the user signed in.
TEST_F(OAuthE2ETest, BrowserSignInTakesTheRedirectOnLoopback) {
    // Replaces the device code settings that SetUp wrote.
    writeSettings(false);
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString opened = QDir(bin.path()).filePath(QStringLiteral("opened"));
    QFile opener(QDir(bin.path()).filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    // The arguments are written before the request is made, so they are on disk by the time the
    // redirect lets the program finish.
    opener.write(
        "#!/usr/bin/python3\nimport sys, urllib.request\nopen('" + opened.toUtf8() +
        "', 'w').write('\\n'.join(sys.argv[1:]))\nurllib.request.urlopen(sys.argv[1], timeout=30).read()\n");
    // Linux refuses to execute a file that is still open for writing.
    opener.close();
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), bin.path() + u':' + env.value(QStringLiteral("PATH")));

    auto authorize = start({QStringLiteral("--authorize"), QStringLiteral("dana")}, env);
    ASSERT_EQ(finish(*authorize), 0) << authorize->readAllStandardError().toStdString();

    QFile args(opened);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    const QString address = QString::fromUtf8(args.readAll());
    EXPECT_TRUE(address.startsWith(auth().url() + QStringLiteral("/authorize?"))) << address.toStdString();
    EXPECT_TRUE(address.contains(QStringLiteral("code_challenge_method=S256")));
    // Percent-encoded, %3A is a colon and %2F a slash; the match ends just before the port, which
    // isn't fixed.
    EXPECT_TRUE(address.contains(QStringLiteral("redirect_uri=http%3A%2F%2F127.0.0.1%3A")));
    const auto entry = nuvro::oauth::TokenStore().read(tokenUrl(), QStringLiteral("alice"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(auth().liveRefreshTokens(QStringLiteral("alice")), QStringList{entry->refreshToken});
}

TEST_F(OAuthE2ETest, DeniedOrExpiredSignInEndsWithAReasonAndAFailureStatus) {
    for (const bool denied : {true, false}) {
        SCOPED_TRACE(denied ? "denied" : "expired");
        // 600 seconds leave ample time for the denial; 2 seconds run out with nobody answering.
        auth().configure(
            {{QStringLiteral("expires_in"), denied ? QStringLiteral("600") : QStringLiteral("2")}});
        auto authorize = start({QStringLiteral("--authorize"), QStringLiteral("dana")});
        if (denied) {
            auth().call("/admin/deny", {{QStringLiteral("user_code"), pendingUserCode()}});
        }
        // Exactly 1, since finish() gives -1 for a crash or a hang.
        EXPECT_EQ(finish(*authorize), 1);
        const QString why = QString::fromLocal8Bit(authorize->readAllStandardError());
        EXPECT_TRUE(why.startsWith(QStringLiteral("NuvroAlerts: alice is not signed in: ")))
            << why.toStdString();
        // One line break means the reason is a single line, with no other output around it.
        EXPECT_EQ(why.count(u'\n'), 1) << why.toStdString();
        EXPECT_FALSE(nuvro::oauth::TokenStore().read(tokenUrl(), QStringLiteral("alice")));
    }
}

// Both runs find the access token ended; one refreshes, the other waits for it and takes the new
// token, so the provider's rotation leaves one live refresh token, the one stored.
TEST_F(OAuthE2ETest, TwoRunsRefreshingAtOnceLeaveOneLiveRefreshToken) {
    const QJsonObject grant = auth().issue(QStringLiteral("alice"));
    nuvro::oauth::TokenStore store;
    QString why;
    // The expiry lies one second in the past (at 1000 it would be 999), so each run finds the
    // access token ended and can't just use it.
    ASSERT_TRUE(store.write(tokenUrl(), QStringLiteral("alice"),
                            {grant.value(QStringLiteral("refresh_token")).toString(),
                             grant.value(QStringLiteral("access_token")).toString(),
                             QDateTime::currentSecsSinceEpoch() - 1},
                            &why));
    auto first = start({QStringLiteral("SendEmails;bob@example.test;dana;one;body")});
    // Started before the first is waited for, so that the two can overlap.
    auto second = start({QStringLiteral("SendEmails;bob@example.test;dana;two;body")});
    EXPECT_EQ(finish(*first), 0);
    EXPECT_EQ(finish(*second), 0);

    EXPECT_EQ(m_servers.mailbox(QStringLiteral("bob")).size(), 2);
    const auto entry = store.read(tokenUrl(), QStringLiteral("alice"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(auth().liveRefreshTokens(QStringLiteral("alice")), QStringList{entry->refreshToken});
    // Two would mean that both runs had gone to the provider, even if both mails were sent.
    EXPECT_EQ(auth().count("/token:refresh_token"), 1);
}

} // namespace

int main(int argc, char** argv) {
    // Qt's SQL drivers are plugins and need an application object, which has to outlive every
    // test.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
