/*
 * Checks how AccessTokens gets a token for a login, either from a TokenStore and a test
 * authorization server or from an external command. With the server, obtain() hands out the stored
 * token while it has time left and otherwise refreshes it and writes the result back to the store,
 * while renew() refreshes regardless. The tests compare the returned result, the stored entry and
 * the server's own counters and live tokens. Time comes from a clock the fixture controls, so
 * expiry is reached without waiting.
 */
#include "platform/oauth/AccessTokens.h"

#include "common/QtPrinters.h"
#include "component/oauth/AuthServer.h"

#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace nuvro::oauth;
using nuvro::testing::AuthServer;

namespace {

using Status = TokenResult::Status;

// Holds a server, a token folder and settings that point at both. Entries are stored under the
// token URL together with the login, so a test that changes tokenUrl has to write its entry under
// the new URL.
class AccessTokensTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        settings.tokenUrl = server.url("/token");
        settings.clientId = QStringLiteral("nuvro-test");
        settings.scope = QStringLiteral("mail");
    }

    QString folder() const { return dir.filePath(QStringLiteral("oauth2")); }

    // A login the server knows, its tokens stored with the access token expiring at expiresAt.
    TokenStore::Entry signIn(const QString& login, qint64 expiresAt) {
        // The tokens are real ones from the server, but the expiry is the test's choice; a token
        // can thus count as expired here while the server still considers it live.
        const QJsonObject issued = server.issue(login);
        const TokenStore::Entry e{issued.value(QLatin1String("refresh_token")).toString(),
                                  issued.value(QLatin1String("access_token")).toString(), expiresAt};
        QString why;
        EXPECT_TRUE(store.write(settings.tokenUrl, login, e, &why)) << why.toStdString();
        return e;
    }

    QByteArray fileOf(const QString& login) const {
        QFile f(store.filePath(settings.tokenUrl, login));
        // A file that can't be opened reads as empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    AuthServer server;
    QTemporaryDir dir;
    // Must stay below dir: members are initialised in the order of their declaration, and folder()
    // reads dir.
    TokenStore store{folder()};
    OAuthSettings settings;
    qint64 now = QDateTime::currentSecsSinceEpoch();
    // Reads now through the fixture at each call, so a test moves time on by changing now, even
    // for objects that already hold the clock.
    std::function<qint64()> clock = [this] { return now; };
};

TEST_F(AccessTokensTest, UsesTheStoredTokenWhileItHasAMinuteLeft) {
    struct Case {
        // Seconds until expiry. The limit is inclusive: with 60 left the stored token is used,
        // with 59 it is refreshed.
        qint64 left;
        bool refreshes;
    } cases[] = {{3000, false}, {60, false}, {59, true}, {-10, true}};
    for (const Case& c : cases) {
        const TokenStore::Entry stored = signIn(QStringLiteral("alice"), now + c.left);
        // The server's counter runs on through all the cases, so only the difference counts.
        const int before = server.count("/token:refresh_token");
        const TokenResult r = AccessTokens(settings, store, 5, {}, clock).obtain(QStringLiteral("alice"));
        ASSERT_EQ(r.status, Status::Ok) << r.reason.toStdString();
        // Both directions are checked: the token must be the stored one without a refresh and a
        // different one after it.
        EXPECT_EQ(r.token == stored.accessToken, !c.refreshes) << c.left;
        EXPECT_EQ(server.count("/token:refresh_token") - before, c.refreshes ? 1 : 0) << c.left;
        EXPECT_TRUE(server.introspectActive(r.token));
    }
}

TEST_F(AccessTokensTest, ARefreshKeepsTheRotatedTokenBeforeHandingOutTheNewOne) {
    const TokenStore::Entry old = signIn(QStringLiteral("alice"), now - 1);
    const TokenResult r = AccessTokens(settings, store, 5, {}, clock).obtain(QStringLiteral("alice"));
    ASSERT_EQ(r.status, Status::Ok) << r.reason.toStdString();

    const std::optional<TokenStore::Entry> kept = store.read(settings.tokenUrl, QStringLiteral("alice"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->accessToken, r.token);
    // The expiry is the token's lifetime of 3600 seconds counted from the injected clock. An exact
    // match is possible because now stands still during the call.
    EXPECT_EQ(kept->expiresAt, now + 3600);
    EXPECT_NE(kept->refreshToken, old.refreshToken);
    // The server must know one live refresh token, the one in the store. Had the old one been
    // kept, the next refresh would be refused.
    EXPECT_EQ(server.liveRefreshTokens(QStringLiteral("alice")), QStringList{kept->refreshToken});
    // What the refresh sent: the client, the scope, and no secret when none is set.
    const QStringList sent = [&] {
        QStringList names;
        for (const auto& n : server.state()["last_forms"].toObject()["/token"].toArray())
            names.append(n.toString());
        return names;
    }();
    EXPECT_EQ(sent, QStringList({"client_id", "grant_type", "refresh_token", "scope"}));

    // A server that does not rotate sends no refresh token: the one in use stays.
    server.configure({{QStringLiteral("rotate"), QStringLiteral("0")}});
    // Two hours on, the token that lasted 3600 seconds has expired, so the next obtain() has to
    // refresh again.
    now += 7200;
    const TokenResult again = AccessTokens(settings, store, 5, {}, clock).obtain(QStringLiteral("alice"));
    ASSERT_EQ(again.status, Status::Ok) << again.reason.toStdString();
    EXPECT_EQ(store.read(settings.tokenUrl, QStringLiteral("alice"))->refreshToken, kept->refreshToken);
}

TEST_F(AccessTokensTest, ARefusedSignInIsReportedAndLeavesTheFileAsItWas) {
    // Two ways to lose a sign-in are set up: alice's is revoked at the server, while bob's refresh
    // token has been replaced by a newer one. Both must end as Refused with invalid_grant.
    signIn(QStringLiteral("alice"), now - 1);
    server.call("/admin/revoke", {{QStringLiteral("user"), QStringLiteral("alice")}});
    TokenStore::Entry rotatedAway = signIn(QStringLiteral("bob"), now - 1);
    // This refresh makes the server rotate bob's token, which turns the saved copy in rotatedAway
    // into a dead one.
    ASSERT_EQ(AccessTokens(settings, store, 5, {}, clock).obtain(QStringLiteral("bob")).status, Status::Ok);
    // Bob's file is put back to the refresh token the server has rotated away.
    QString why;
    ASSERT_TRUE(store.write(settings.tokenUrl, QStringLiteral("bob"), rotatedAway, &why));

    for (const char* login : {"alice", "bob"}) {
        // The raw bytes are compared, so even rewriting the same tokens in another form would show
        // up.
        const QByteArray before = fileOf(QString::fromLatin1(login));
        const TokenResult r = AccessTokens(settings, store, 5, {}, clock).obtain(QString::fromLatin1(login));
        EXPECT_EQ(r.status, Status::Refused) << login;
        EXPECT_TRUE(r.token.isEmpty());
        EXPECT_TRUE(r.reason.contains(QStringLiteral("invalid_grant"))) << r.reason.toStdString();
        // The reason may be shown or logged, so it must not carry the refresh token.
        EXPECT_FALSE(
            r.reason.contains(store.read(settings.tokenUrl, QString::fromLatin1(login))->refreshToken));
        EXPECT_EQ(fileOf(QString::fromLatin1(login)), before) << login;
    }
}

TEST_F(AccessTokensTest, WithoutAStoredSignInNothingIsAsked) {
    const TokenResult r = AccessTokens(settings, store, 5, {}, clock).obtain(QStringLiteral("carol"));
    EXPECT_EQ(r.status, Status::NotSignedIn);
    EXPECT_TRUE(r.reason.contains(QStringLiteral("carol")));
    // The missing entry has to be noticed locally, before any request goes out.
    EXPECT_EQ(server.count("/token:refresh_token"), 0);
}

TEST_F(AccessTokensTest, AnEndpointThatDoesNotAnswerIsUnreachable) {
    // The token has already expired, so obtain() can't answer from the store and has to contact
    // the endpoint.
    signIn(QStringLiteral("alice"), now - 1);
    const QByteArray before = fileOf(QStringLiteral("alice"));
    {
        server.configure({{QStringLiteral("silent"), QStringLiteral("1")}});
        // The timeout of 1 second bounds the wait for a server that accepts the request but stays
        // silent.
        const TokenResult r = AccessTokens(settings, store, 1, {}, clock).obtain(QStringLiteral("alice"));
        EXPECT_EQ(r.status, Status::Unreachable) << r.reason.toStdString();
        server.configure({{QStringLiteral("silent"), QStringLiteral("0")}});
    }
    {
        // A port that was free a moment ago: nothing listens there.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        // The port has to be read before close(), after which the socket no longer reports it.
        const quint16 port = probe.serverPort();
        probe.close();
        OAuthSettings gone = settings;
        gone.tokenUrl = QStringLiteral("http://127.0.0.1:%1/token").arg(port);
        TokenStore other(dir.filePath(QStringLiteral("other")));
        QString why;
        // An empty access token with expiry 0 leaves nothing to hand out, which forces a refresh
        // at the dead port.
        ASSERT_TRUE(
            other.write(gone.tokenUrl, QStringLiteral("alice"), {QStringLiteral("r"), QString(), 0}, &why));
        const TokenResult r = AccessTokens(gone, other, 2, {}, clock).obtain(QStringLiteral("alice"));
        EXPECT_EQ(r.status, Status::Unreachable) << r.reason.toStdString();
    }
    // An unreachable server says nothing about the sign-in, so the stored tokens must survive for
    // a later try.
    EXPECT_EQ(fileOf(QStringLiteral("alice")), before);
}

TEST_F(AccessTokensTest, PlainHttpToAnotherMachineIsRefusedBeforeAnythingIsSent) {
    settings.tokenUrl = QStringLiteral("http://login.example.test/token");
    QString why;
    ASSERT_TRUE(
        store.write(settings.tokenUrl, QStringLiteral("alice"), {QStringLiteral("r"), QString(), 0}, &why));
    const TokenResult r = AccessTokens(settings, store, 2, {}, clock).obtain(QStringLiteral("alice"));
    // Failed, not Unreachable, sets this refusal apart from a connection that was tried and didn't
    // succeed.
    EXPECT_EQ(r.status, Status::Failed);
    EXPECT_TRUE(r.reason.contains(QStringLiteral("https://"))) << r.reason.toStdString();
}

TEST_F(AccessTokensTest, RenewRefreshesATokenTheMailServerRefusedEarly) {
    // With 3000 seconds left obtain() would return this token unchanged, so a new one can only
    // come from renew() ignoring the expiry.
    const TokenStore::Entry stored = signIn(QStringLiteral("alice"), now + 3000);
    AccessTokens tokens(settings, store, 5, {}, clock);
    const TokenResult r = tokens.renew(QStringLiteral("alice"));
    ASSERT_EQ(r.status, Status::Ok) << r.reason.toStdString();
    EXPECT_NE(r.token, stored.accessToken);
    // The renewed token must also replace the stored one, or the next obtain() would hand out the
    // refused token again.
    EXPECT_EQ(tokens.obtain(QStringLiteral("alice")).token, r.token);
}

// Refresh tokens rotate, so a second run that sent the old one would be refused. One run has to
// refresh while the others wait and then take the token it stored.
TEST_F(AccessTokensTest, TwoRunsRefreshingAtOnceLeaveOneLiveRefreshToken) {
    signIn(QStringLiteral("alice"), now - 1);
    constexpr int kRuns = 4;
    // Sized before the threads start: each writes its own element, and the vector must not
    // reallocate meanwhile.
    std::vector<TokenResult> results(kRuns);
    std::atomic<int> ready = 0;
    std::vector<std::thread> runs;
    for (int i = 0; i < kRuns; ++i) {
        runs.emplace_back([&, i] {
            TokenStore own(folder()); // each run has its own store, as separate processes would
            AccessTokens tokens(settings, own, 10, {}, clock);
            ++ready;
            // Spins until all four threads have got here, so that their obtain() calls overlap as
            // closely as possible.
            while (ready < kRuns) {
            }
            results[static_cast<size_t>(i)] = tokens.obtain(QStringLiteral("alice"));
        });
    }
    // All threads must be joined before results is read, and before the locals they refer to go
    // away.
    for (std::thread& t : runs)
        t.join();
    for (const TokenResult& r : results) {
        ASSERT_EQ(r.status, Status::Ok) << r.reason.toStdString();
        EXPECT_EQ(r.token, results[0].token);
    }
    // One request for four callers proves that the others reused the result rather than refreshing
    // one after another.
    EXPECT_EQ(server.count("/token:refresh_token"), 1);
    const QStringList live = server.liveRefreshTokens(QStringLiteral("alice"));
    ASSERT_EQ(live.size(), 1);
    EXPECT_EQ(store.read(settings.tokenUrl, QStringLiteral("alice"))->refreshToken, live.first());
}

// Covers the other source of tokens, a command set in the settings. No authorization server is
// started.
class TokenCommandTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString script(const char* name, const QByteArray& body) const {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\n" + body);
        // Closed before it is run: the content must be on its way to the file, and Linux refuses
        // to execute a file that is still open for writing.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    TokenResult run(const QString& command, int timeout = 5) {
        OAuthSettings s;
        s.tokenCommand = command;
        // A token URL is set as well, which shows that the command takes precedence over a
        // refresh.
        s.tokenUrl = QStringLiteral("http://127.0.0.1:9/never-asked");
        return AccessTokens(s, store, timeout).obtain(QStringLiteral("alice@example.test"));
    }

    QTemporaryDir dir;
    TokenStore store{dir.filePath(QStringLiteral("oauth2"))};
};

TEST_F(TokenCommandTest, TakesTheFirstLineTheCommandPrintsForTheLogin) {
    const QString long2000(2000, u'x');
    // The login arrives as the last argument, after the command's own, so $1 is --mail and $2 the
    // login. The spaces around the output must be trimmed and the second line ignored.
    const QString cmd =
        script("token", "echo \"  $2-for-$1$(printf 'x%.0s' $(seq 2000))  \"\necho second line\n");
    // The quotes keep the script's path together as one word when the command is split into
    // arguments.
    const TokenResult r = run(QStringLiteral("\"%1\" --mail").arg(cmd));
    ASSERT_EQ(r.status, TokenResult::Status::Ok) << r.reason.toStdString();
    EXPECT_EQ(r.token, QStringLiteral("alice@example.test-for---mail") + long2000);
    // A token from a command is handed on without being written to the store.
    EXPECT_FALSE(QFile::exists(store.filePath(QStringLiteral("http://127.0.0.1:9/never-asked"),
                                              QStringLiteral("alice@example.test"))));
}

TEST_F(TokenCommandTest, FailsWithAReasonThatHoldsNoOutput) {
    // Two of the scripts print a token before they fail or hang, so there is output that a
    // careless reason could repeat. In the hanging one, exec puts sleep in the shell's place, so
    // it is the started process itself that doesn't end.
    struct Case {
        const char* name;
        QByteArray body;
        const char* says;
    } cases[] = {
        {"fails", "echo secret-token\nexit 3\n", "status 3"},
        {"silent", "exit 0\n", "no token"},
        {"hangs", "echo secret-token\nexec sleep 30\n", "did not finish"},
        {"missing-interpreter", "", ""},
    };
    for (const Case& c : cases) {
        // string_view compares the characters; == on two const char* would compare addresses.
        const QString cmd = std::string_view(c.name) == "missing-interpreter"
                                ? dir.filePath(QStringLiteral("no-such-program"))
                                : script(c.name, c.body);
        // The limit of 1 second is far below the 30 seconds of the hanging script, so that case
        // ends by timeout.
        const TokenResult r = run(cmd, 1);
        EXPECT_EQ(r.status, TokenResult::Status::Failed) << c.name;
        EXPECT_TRUE(r.reason.contains(QLatin1String(c.says))) << c.name << ": " << r.reason.toStdString();
        EXPECT_FALSE(r.reason.contains(QStringLiteral("secret-token"))) << c.name;
    }
}

} // namespace
