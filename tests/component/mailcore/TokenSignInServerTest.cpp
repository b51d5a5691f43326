// Signing in with OAuth 2.0 access tokens at real servers: Dovecot's own oauth2 passdb and the test
// SMTP server, both asking the test authorization server whether a token is live.

#include "common/AuthServerClient.h"
#include "component/mailcore/TestMailServers.h"
#include "platform/mail/MailManager.h"

#include <QJsonObject>
#include <gtest/gtest.h>

using namespace nuvro::mailcore;
using nuvro::testing::AuthServerClient;
using nuvro::testing::TestMailServers;

namespace {

TestMailServers& servers() {
    static TestMailServers withOAuth(true);
    return withOAuth;
}

AuthServerClient auth() {
    return AuthServerClient(servers().oauthUrl());
}

QString accessToken(const QString& user) {
    return auth().issue(user).value(QStringLiteral("access_token")).toString();
}

// The STLS listener, or TLS from the start on the well-known port routed to the test listener.
void usePop(MailManager& mm, const QString& user, const QString& token, bool tlsFromTheStart = false) {
    mm.SetCaFile(servers().caFile());
    mm.SetPopHost(servers().popHost(tlsFromTheStart ? 995 : servers().pop3Port()));
    mm.SetConnectTo(tlsFromTheStart
                        ? QStringList{QStringLiteral("127.0.0.1:995:127.0.0.1:%1").arg(servers().pop3sPort())}
                        : QStringList());
    mm.SetPopUsername(user);
    mm.SetPopAccessToken(token);
}

qint32 sendWithToken(MailManager& mm, const QString& user, const QString& token, quint16 port, bool ssl) {
    mm.SetCaFile(servers().caFile());
    mm.SetSmtpHost(servers().host());
    mm.SetSmtpSsl(ssl);
    // TLS from the start is the well-known port's, routed to the test listener.
    mm.SetSmtpPort(ssl ? 465 : port);
    mm.SetConnectTo(ssl ? QStringList{QStringLiteral("127.0.0.1:465:127.0.0.1:%1").arg(port)}
                        : QStringList());
    mm.SetSmtpUsername(user);
    mm.SetSmtpAccessToken(token);
    MailMessage m;
    m.AddTo(QString(), servers().address(QStringLiteral("bob")));
    m.SetFrom(servers().address(user));
    m.SetSubject(QStringLiteral("with a token"));
    m.SetBody(QStringLiteral("body"));
    return mm.SendEmail(m);
}

} // namespace

// Dovecot offers both mechanisms, so the standard one is taken, on STLS and on TLS from the start;
// a token of 2,000 characters fits because it goes after the server's challenge.
TEST(TokenSignInServer, Pop3SignsInWithOAuthBearerWhateverTheTokenLength) {
    for (const int length : {40, 2000}) {
        auth().configure({{QStringLiteral("token_length"), QString::number(length)}});
        const QString token = accessToken(QStringLiteral("alice"));
        ASSERT_EQ(token.size(), length);
        for (const bool tlsFromTheStart : {false, true}) {
            MailManager mm;
            usePop(mm, QStringLiteral("alice"), token, tlsFromTheStart);
            EXPECT_EQ(mm.VerifyPopLogin(), 1)
                << length << " " << tlsFromTheStart << ": " << mm.LastErrorText().toStdString();
            EXPECT_EQ(mm.GetMailboxCount(), 0);
        }
    }
    auth().configure({{QStringLiteral("token_length"), QStringLiteral("40")}});
    EXPECT_TRUE(servers().dovecotLog().contains(QStringLiteral("user=<alice>, method=OAUTHBEARER")));
}

// As Microsoft's POP3 server: XOAUTH2 alone, in the two-step exchange.
TEST(TokenSignInServer, Pop3TakesXOAuth2WhereTheServerOffersNothingElse) {
    TestMailServers xoauth2Only(true, QStringLiteral("xoauth2"));
    const QString token = AuthServerClient(xoauth2Only.oauthUrl())
                              .issue(QStringLiteral("bob"))
                              .value(QStringLiteral("access_token"))
                              .toString();
    MailManager mm;
    mm.SetCaFile(xoauth2Only.caFile());
    mm.SetPopHost(xoauth2Only.popHost(xoauth2Only.pop3Port()));
    mm.SetPopUsername(QStringLiteral("bob"));
    mm.SetPopAccessToken(token);
    EXPECT_EQ(mm.VerifyPopLogin(), 1) << mm.LastErrorText().toStdString();
    EXPECT_TRUE(xoauth2Only.dovecotLog().contains(QStringLiteral("user=<bob>, method=XOAUTH2")));
}

TEST(TokenSignInServer, RefusedTokenIsARefusedLoginThatNamesNoToken) {
    const QString revoked = accessToken(QStringLiteral("carol"));
    auth().call("/admin/revoke", {{QStringLiteral("user"), QStringLiteral("carol")}});
    const QString others = accessToken(QStringLiteral("dave"));
    const struct {
        const char* what;
        QString user;
        QString token;
    } cases[] = {
        {"revoked", QStringLiteral("carol"), revoked},
        {"another user's", QStringLiteral("erin"), others},
        {"made up", QStringLiteral("erin"), QStringLiteral("not-a-token-at-all")},
    };
    for (const auto& c : cases) {
        MailManager mm;
        usePop(mm, c.user, c.token);
        EXPECT_EQ(mm.VerifyPopLogin(), 0) << c.what;
        EXPECT_TRUE(mm.LastLoginRefused()) << c.what;
        EXPECT_FALSE(mm.LastErrorText().contains(c.token)) << c.what;
        EXPECT_TRUE(mm.LastErrorText().contains(QStringLiteral("sign-in token"))) << c.what;
        EXPECT_EQ(sendWithToken(mm, c.user, c.token, servers().smtpStartTlsPort(), false), 0) << c.what;
        EXPECT_TRUE(mm.LastLoginRefused()) << c.what;
        EXPECT_FALSE(mm.LastErrorText().contains(c.token)) << c.what;
    }
}

// The STARTTLS listener offers both mechanisms, the TLS one only XOAUTH2; neither gets an initial
// response. The plain listener offers no TLS, so the token is never sent there.
TEST(TokenSignInServer, SmtpTakesTheOfferedMechanismAndNeverSendsATokenInClear) {
    const QString token = accessToken(QStringLiteral("frank"));
    const qsizetype before = servers().smtpLog().size();
    MailManager mm;
    ASSERT_EQ(sendWithToken(mm, QStringLiteral("frank"), token, servers().smtpStartTlsPort(), false), 1)
        << mm.LastErrorText().toStdString();
    ASSERT_EQ(sendWithToken(mm, QStringLiteral("frank"), token, servers().smtpsPort(), true), 1)
        << mm.LastErrorText().toStdString();
    const QList<QJsonObject> log = servers().smtpLog().mid(before);
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log.at(0).value(QStringLiteral("mechanism")).toString(), QStringLiteral("OAUTHBEARER"));
    EXPECT_EQ(log.at(1).value(QStringLiteral("mechanism")).toString(), QStringLiteral("XOAUTH2"));
    for (const QJsonObject& entry : log) {
        EXPECT_EQ(entry.value(QStringLiteral("login")).toString(), QStringLiteral("frank"));
        EXPECT_FALSE(entry.value(QStringLiteral("initial_response")).toBool());
        EXPECT_TRUE(entry.value(QStringLiteral("tls")).toBool());
    }

    EXPECT_EQ(sendWithToken(mm, QStringLiteral("frank"), token, servers().smtpPort(), false), 0);
    EXPECT_FALSE(mm.LastLoginRefused());
    EXPECT_TRUE(mm.LastErrorText().contains(QStringLiteral("secure connection")))
        << mm.LastErrorText().toStdString();
    EXPECT_EQ(servers().smtpLog().size(), before + 2);
}
