// The mail verbs for accounts whose servers sign in with OAuth 2.0 tokens: Dovecot's oauth2 passdb
// and the test SMTP server, both asking the loopback authorization server about each token.

#include "MailOffice.h"
#include "common/ActivityLog.h"
#include "common/AuthServerClient.h"
#include "mail/LoginFailureAlert.h"
#include "mail/MailVerbs.h"
#include "mail/TokenSignIn.h"
#include "mail/frmEmail.h"
#include "mail/frmSendEmail.h"
#include "platform/oauth/TokenStore.h"
#include "popups/frmAlert.h"

#include <QDateTime>
#include <QJsonArray>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace nuvro;
using namespace nuvro::mail;
using nuvro::testing::AuthServerClient;

namespace {

class TokenMailTest : public MailOffice {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_state.isValid());
        qputenv("XDG_STATE_HOME", m_state.path().toUtf8());
        MailOffice::SetUp();
    }
    void TearDown() override {
        MailOffice::TearDown();
        qunsetenv("XDG_STATE_HOME");
    }

    bool withOAuth() const override { return true; }
    QByteArray mailSettings() const override {
        return extraMailSettings() +
               "[OAuth2]\nHosts=127.0.0.1\nClientId=" + AuthServerClient::kClient.toUtf8() +
               "\nTokenUrl=" + tokenUrl().toUtf8() + "\nDeviceAuthorizationUrl=" + auth().url().toUtf8() +
               "/devicecode\n" + extraOAuthSettings();
    }
    virtual QByteArray extraOAuthSettings() const { return {}; }
    virtual QByteArray extraMailSettings() const { return {}; }

    AuthServerClient auth() const { return AuthServerClient(servers.value(QStringLiteral("OAUTH_URL"))); }
    QString tokenUrl() const { return auth().url() + QStringLiteral("/token"); }

    // A sign-in of login as --authorize would have stored it; the access token ends expiresIn
    // seconds from now (negative: already ended).
    QJsonObject signIn(const QString& login, qint64 expiresIn = 3600) {
        const QJsonObject grant = auth().issue(login);
        oauth::TokenStore store;
        QString why;
        EXPECT_TRUE(store.write(tokenUrl(), login,
                                {grant.value(QStringLiteral("refresh_token")).toString(),
                                 grant.value(QStringLiteral("access_token")).toString(),
                                 QDateTime::currentSecsSinceEpoch() + expiresIn},
                                &why))
            << why.toStdString();
        return grant;
    }

    std::optional<oauth::TokenStore::Entry> stored(const QString& login) const {
        return oauth::TokenStore().read(tokenUrl(), login);
    }

    // An office user whose one account reads and sends at the test servers with login's tokens;
    // the password column holds a text that no server takes.
    void addTokenUser(const QString& owner, const QString& login) {
        Account account = popAccount(login);
        account.og = QStringLiteral("127.0.0.1");
        account.port = servers.value(QStringLiteral("SMTP_STARTTLS_PORT"));
        account.ssl = QStringLiteral("1");
        account.password = QStringLiteral("column-password-never-sent");
        addUser(owner, {account});
    }

    frmEmail* download(const QString& user) {
        GetEmails(user, true);
        auto* w = newestWindow<frmEmail>();
        EXPECT_NE(w, nullptr);
        if (w != nullptr) {
            EXPECT_TRUE(runUntilDone(w));
        }
        return w;
    }

    void send(const QString& from) {
        SendEmails(QStringLiteral("bob@example.test"), from, QStringLiteral("נושא"), QStringLiteral("גוף"),
                   {}, QStringLiteral("False"), QStringLiteral("False"));
        auto* w = newestWindow<frmSendEmail>();
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(runUntilDone(w));
    }

    // Every text the office database holds, for the check that no token landed there.
    QString everyDatabaseText() const {
        QString all;
        for (const QString& table : db->database().tables()) {
            QSqlQuery q(db->database());
            EXPECT_TRUE(q.exec(QStringLiteral("SELECT * FROM ") + table));
            while (q.next()) {
                for (int i = 0; i < q.record().count(); ++i) {
                    all += q.value(i).toString() + u'\n';
                }
            }
        }
        return all;
    }

    static QByteArray activityLog() { return readFile(activityLogPath()); }

    void message(const QString& user, const QByteArray& subject) {
        servers.deliver(user, "From: a@example.test\r\nSubject: " + subject +
                                  "\r\nDate: Tue, 05 Mar 2024 09:07:00 +0000\r\n\r\nbody\r\n");
    }

    QTemporaryDir m_state;
};

TEST_F(TokenMailTest, DownloadAndSendWithAStoredTokenNeverUseThePassword) {
    const QJsonObject grant = signIn(QStringLiteral("alice"));
    addTokenUser(QStringLiteral("dana"), QStringLiteral("alice"));
    message(QStringLiteral("alice"), "first");

    download(QStringLiteral("dana"));
    send(QStringLiteral("dana"));

    const auto rows = storedMessages();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["msgSubject"].toString(), QStringLiteral("first"));
    EXPECT_TRUE(servers.mailbox(QStringLiteral("alice")).isEmpty());
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes.front().text.toStdString());
    const QByteArray smtp = servers.smtpLog();
    EXPECT_TRUE(smtp.contains("\"mechanism\": \"OAUTHBEARER\"")) << smtp.toStdString();
    EXPECT_EQ(auth().count("/token:refresh_token"), 0) << "a token with time left is used as it is";
    const QString dovecot = QString::fromUtf8(readFile(servers.value(QStringLiteral("DOVECOT_LOG"))));
    EXPECT_TRUE(dovecot.contains(QStringLiteral("user=<alice>, method=OAUTHBEARER")));
    EXPECT_FALSE(dovecot.contains(QStringLiteral("column-password-never-sent")));
    EXPECT_FALSE(everyDatabaseText().contains(grant.value(QStringLiteral("access_token")).toString()));
    EXPECT_FALSE(activityLog().contains(grant.value(QStringLiteral("access_token")).toString().toUtf8()));
}

// An access token with less than a minute left is refreshed first; the refresh token the provider
// rotated is the one kept, and the old one is dead.
TEST_F(TokenMailTest, EndingTokenIsRefreshedAndTheRotatedRefreshTokenKept) {
    const QJsonObject grant = signIn(QStringLiteral("bob"), 30);
    addTokenUser(QStringLiteral("dana"), QStringLiteral("bob"));
    message(QStringLiteral("bob"), "after refresh");

    download(QStringLiteral("dana"));

    ASSERT_EQ(storedMessages().size(), 1u);
    EXPECT_EQ(auth().count("/token:refresh_token"), 1);
    const auto entry = stored(QStringLiteral("bob"));
    ASSERT_TRUE(entry);
    EXPECT_NE(entry->refreshToken, grant.value(QStringLiteral("refresh_token")).toString());
    EXPECT_NE(entry->accessToken, grant.value(QStringLiteral("access_token")).toString());
    EXPECT_GT(entry->expiresAt, QDateTime::currentSecsSinceEpoch() + 60);
    EXPECT_FALSE(everyDatabaseText().contains(entry->refreshToken));
    EXPECT_FALSE(activityLog().contains(entry->accessToken.toUtf8()));
}

// A token the server refuses before its stated end (revoked at the provider, say) is renewed once.
TEST_F(TokenMailTest, TokenRefusedBeforeItsEndIsRenewedOnce) {
    const QJsonObject grant = signIn(QStringLiteral("carol"));
    oauth::TokenStore store;
    QString why;
    ASSERT_TRUE(store.write(tokenUrl(), QStringLiteral("carol"),
                            {grant.value(QStringLiteral("refresh_token")).toString(),
                             QStringLiteral("refused"), QDateTime::currentSecsSinceEpoch() + 3600},
                            &why));
    addTokenUser(QStringLiteral("dana"), QStringLiteral("carol"));
    message(QStringLiteral("carol"), "renewed");

    download(QStringLiteral("dana"));

    EXPECT_EQ(storedMessages().size(), 1u);
    EXPECT_EQ(auth().count("/token:refresh_token"), 1);
    EXPECT_FALSE(popups::frmAlert::defaultInstance().isVisible());
}

// No sign-in stored, or the provider refuses the stored one: the refused-login alert with the line
// that says how to sign in again, the reason in the log, nothing stored or deleted; the send says
// the same in its message box.
TEST_F(TokenMailTest, MissingOrRefusedSignInAsksForANewOneAndDeletesNothing) {
    for (const bool revoked : {false, true}) {
        SCOPED_TRACE(revoked ? "refused" : "missing");
        const QString login = revoked ? QStringLiteral("dave") : QStringLiteral("erin");
        const QString owner = revoked ? QStringLiteral("dave's office") : QStringLiteral("erin's office");
        if (revoked) {
            signIn(login, -10);
            auth().call("/admin/revoke", {{QStringLiteral("user"), login}});
        }
        addTokenUser(owner, login);
        message(login, "stays");

        download(owner);

        popups::frmAlert& alert = popups::frmAlert::defaultInstance();
        EXPECT_TRUE(alert.isVisible());
        EXPECT_EQ(alert.frame().message(), kLoginFailureMessage + u'\n' + signInAgainLine(owner));
        alert.frame().closeRequest();
        EXPECT_TRUE(storedMessages().empty());
        EXPECT_EQ(servers.mailbox(login).size(), 1);
        EXPECT_TRUE(activityLog().contains(("The sign-in of " + login + " failed").toUtf8()));

        boxes.clear();
        send(owner);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].text.endsWith(signInAgainLine(owner))) << boxes[0].text.toStdString();
    }
}

// A token endpoint that takes the request and never answers is a mail server that does not answer:
// the refused-login alert as such a server gets it, without the line about signing in again.
class SilentTokenEndpointTest : public TokenMailTest {
protected:
    QByteArray extraMailSettings() const override { return "TimeoutSeconds=1\n"; }
};

TEST_F(SilentTokenEndpointTest, SilentTokenEndpointIsAServerThatDoesNotAnswer) {
    signIn(QStringLiteral("alice"), -10);
    auth().configure({{QStringLiteral("silent"), QStringLiteral("1")}});
    addTokenUser(QStringLiteral("dana"), QStringLiteral("alice"));
    message(QStringLiteral("alice"), "stays");

    download(QStringLiteral("dana"));

    popups::frmAlert& alert = popups::frmAlert::defaultInstance();
    EXPECT_TRUE(alert.isVisible());
    EXPECT_EQ(alert.frame().message(), kLoginFailureMessage);
    alert.frame().closeRequest();
    EXPECT_TRUE(storedMessages().empty());
    EXPECT_EQ(servers.mailbox(QStringLiteral("alice")).size(), 1);
    auth().configure({{QStringLiteral("silent"), QStringLiteral("0")}});
}

class TokenCommandTest : public TokenMailTest {
protected:
    QByteArray extraOAuthSettings() const override {
        return "TokenCommand=/usr/bin/python3 " + m_script.toUtf8() + "\n";
    }
    void SetUp() override {
        ASSERT_TRUE(m_scriptDir.isValid());
        m_script = QDir(m_scriptDir.path()).filePath(QStringLiteral("token.py"));
        TokenMailTest::SetUp();
    }
    // The script prints the access token of a grant for the login it is given.
    void writeScript(const QString& token) {
        QFile f(m_script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("import sys\nassert sys.argv[1:] == ['frank']\nprint('" + token.toUtf8() + "')\n");
    }
    QTemporaryDir m_scriptDir;
    QString m_script;
};

TEST_F(TokenCommandTest, TokenCommandGivesTheToken) {
    writeScript(auth().issue(QStringLiteral("frank")).value(QStringLiteral("access_token")).toString());
    addTokenUser(QStringLiteral("dana"), QStringLiteral("frank"));
    message(QStringLiteral("frank"), "by command");

    download(QStringLiteral("dana"));

    EXPECT_EQ(storedMessages().size(), 1u);
    EXPECT_FALSE(stored(QStringLiteral("frank"))) << "a command's token is not kept";
}

} // namespace
