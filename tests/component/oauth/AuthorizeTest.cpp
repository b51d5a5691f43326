#include "platform/oauth/Authorize.h"

#include "common/QtPrinters.h"
#include "component/oauth/AuthServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

using namespace nuvro::oauth;
using nuvro::testing::AuthServer;

namespace {

class AuthorizeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        settings.tokenUrl = server.url("/token");
        settings.clientId = QStringLiteral("nuvro-test");
        settings.scope = QStringLiteral("mail");
        options.timeoutSeconds = 5;
        options.slowDownSeconds = 1; // the server below slows down by one second, not five
        server.configure({{QStringLiteral("interval"), QStringLiteral("1")},
                          {QStringLiteral("slow_down_step"), QStringLiteral("1")},
                          // A client that polls wrongly fails within seconds instead of hanging.
                          {QStringLiteral("expires_in"), QStringLiteral("15")}});
    }

    QStringList pendingUserCodes() const {
        QStringList codes;
        for (const auto& c : server.state()["pending_user_codes"].toArray())
            codes.append(c.toString());
        return codes;
    }

    // Runs the device sign-in of login on a thread of its own while decide() answers for the user.
    AuthorizeResult deviceSignIn(const QString& login, const std::function<void(const QString&)>& decide) {
        settings.deviceAuthorizationUrl = server.url("/devicecode");
        AuthorizeResult result;
        std::thread run([&] {
            QTextStream out(&printed);
            result = authorizeLogin(settings, store, login, out, options);
        });
        QStringList codes;
        for (int i = 0; i < 500 && (codes = pendingUserCodes()).isEmpty(); ++i)
            QThread::msleep(10);
        if (!codes.isEmpty())
            decide(codes.first());
        run.join();
        return result;
    }

    // A stand-in for xdg-open first on the PATH: it fetches the address as a browser would and
    // follows the one redirect to the loopback listener, the state changed when tamper is set.
    void standInBrowser(const QByteArray& tamper = {}) {
        const QString bin = dir.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        QFile f(bin + QStringLiteral("/xdg-open"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/usr/bin/python3\n"
                "import sys, urllib.request, urllib.error\n"
                "class NoFollow(urllib.request.HTTPRedirectHandler):\n"
                "    def redirect_request(self, *a): return None\n"
                "opener = urllib.request.build_opener(NoFollow)\n"
                "try:\n"
                "    opener.open(sys.argv[1])\n"
                "    sys.exit(1)\n"
                "except urllib.error.HTTPError as e:\n"
                "    location = e.headers['Location']\n"
                "location = location.replace('state=', 'state=" +
                tamper +
                "')\n"
                "try:\n"
                "    urllib.request.urlopen(location).read()\n"
                "except urllib.error.HTTPError:\n"
                "    pass\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        savedPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin) + ':' + savedPath);
    }

    void TearDown() override {
        if (!savedPath.isNull())
            qputenv("PATH", savedPath);
    }

    std::optional<TokenStore::Entry> stored(const QString& login) const {
        return store.read(settings.tokenUrl, login);
    }

    AuthServer server;
    QTemporaryDir dir;
    TokenStore store{dir.filePath(QStringLiteral("oauth2"))};
    OAuthSettings settings;
    AuthorizeOptions options;
    QString printed;
    QByteArray savedPath;
};

TEST_F(AuthorizeTest, DeviceCodeSignsInOnceTheUserApproves) {
    const AuthorizeResult r = deviceSignIn(QStringLiteral("alice"), [&](const QString& code) {
        QThread::msleep(2500); // a few polls while the user is still busy
        server.call("/admin/approve",
                    {{QStringLiteral("user_code"), code}, {QStringLiteral("user"), QStringLiteral("alice")}});
    });
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    const std::optional<TokenStore::Entry> e = stored(QStringLiteral("alice"));
    ASSERT_TRUE(e);
    EXPECT_TRUE(server.introspectActive(e->accessToken));
    EXPECT_EQ(server.liveRefreshTokens(QStringLiteral("alice")), QStringList{e->refreshToken});
    // It waited out the server's interval every time.
    EXPECT_EQ(server.state()["slow_down"].toInt(), 0);
    EXPECT_GE(server.count("/token:urn:ietf:params:oauth:grant-type:device_code"), 2);
    // The user was told where to go and what to type; the tokens were not shown.
    EXPECT_TRUE(printed.contains(server.url("/device"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QRegularExpression(QStringLiteral("code [A-Z]{8}"))))
        << printed.toStdString();
    EXPECT_FALSE(printed.contains(e->accessToken) || printed.contains(e->refreshToken));
    EXPECT_FALSE(r.message.contains(e->accessToken));
}

TEST_F(AuthorizeTest, DeviceCodeSlowsDownWhenTheServerAsks) {
    server.configure({{QStringLiteral("force_slow_down"), QStringLiteral("1")}});
    const AuthorizeResult r = deviceSignIn(QStringLiteral("alice"), [&](const QString& code) {
        server.call("/admin/approve",
                    {{QStringLiteral("user_code"), code}, {QStringLiteral("user"), QStringLiteral("alice")}});
    });
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    // Polling at the old pace after slow_down would have earned another.
    EXPECT_EQ(server.state()["slow_down"].toInt(), 1);
}

TEST_F(AuthorizeTest, DeviceCodeEndsOnDenialAndExpiry) {
    const AuthorizeResult denied = deviceSignIn(QStringLiteral("alice"), [&](const QString& code) {
        server.call("/admin/deny", {{QStringLiteral("user_code"), code}});
    });
    EXPECT_FALSE(denied.ok);
    EXPECT_TRUE(denied.message.contains(QStringLiteral("declined"))) << denied.message.toStdString();

    server.configure({{QStringLiteral("expires_in"), QStringLiteral("2")}});
    const AuthorizeResult expired = deviceSignIn(QStringLiteral("alice"), [](const QString&) {});
    EXPECT_FALSE(expired.ok);
    EXPECT_TRUE(expired.message.contains(QStringLiteral("expired"))) << expired.message.toStdString();
    EXPECT_FALSE(stored(QStringLiteral("alice")));
}

TEST_F(AuthorizeTest, BrowserSignInTakesTheRedirectOnLoopbackWithPkce) {
    settings.authorizationUrl = server.url("/authorize");
    standInBrowser();
    QTextStream out(&printed);
    const AuthorizeResult r =
        authorizeLogin(settings, store, QStringLiteral("carol@example.test"), out, options);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    const std::optional<TokenStore::Entry> e = stored(QStringLiteral("carol@example.test"));
    ASSERT_TRUE(e);
    // The server signed in the login the address named, and took the verifier for the challenge.
    EXPECT_EQ(server.liveRefreshTokens(QStringLiteral("carol@example.test")), QStringList{e->refreshToken});
    EXPECT_TRUE(server.introspectActive(e->accessToken));
    EXPECT_TRUE(printed.contains(server.url("/authorize?response_type=code"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("code_challenge_method=S256")));
    EXPECT_TRUE(printed.contains(QStringLiteral("redirect_uri=http%3A%2F%2F127.0.0.1%3A")));
}

TEST_F(AuthorizeTest, BrowserSignInRefusesAForeignStateADenialAndSilence) {
    settings.authorizationUrl = server.url("/authorize");
    options.browserTimeoutSeconds = 1;
    struct Case {
        const char* name;
        QByteArray tamper;
        const char* authorizeError;
        bool browser;
        const char* says;
    } cases[] = {
        {"foreign state", "forged", "", true, "state"},
        {"declined", "", "access_denied", true, "declined"},
        {"no browser answers", "", "", false, "no answer"},
    };
    for (const Case& c : cases) {
        server.configure({{QStringLiteral("authorize_error"), QString::fromLatin1(c.authorizeError)}});
        if (c.browser)
            standInBrowser(c.tamper);
        else
            options.opener = QStringLiteral("true");
        QTextStream out(&printed);
        const AuthorizeResult r = authorizeLogin(settings, store, QStringLiteral("carol"), out, options);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_TRUE(r.message.contains(QLatin1String(c.says))) << c.name << ": " << r.message.toStdString();
        EXPECT_EQ(server.count("/token:authorization_code"), 0) << c.name;
        EXPECT_FALSE(stored(QStringLiteral("carol"))) << c.name;
        TearDown();
        savedPath.clear();
    }
}

TEST_F(AuthorizeTest, SettingsThatCannotSignInSaySo) {
    QTextStream out(&printed);
    struct Case {
        const char* name;
        std::function<void(OAuthSettings&)> change;
        const char* says;
    } cases[] = {
        {"token command", [](OAuthSettings& s) { s.tokenCommand = QStringLiteral("get-token"); },
         "TokenCommand"},
        {"no client", [](OAuthSettings& s) { s.clientId.clear(); }, "ClientId"},
        {"no way in", [](OAuthSettings&) {}, "neither"},
        {"plain http elsewhere",
         [](OAuthSettings& s) { s.authorizationUrl = QStringLiteral("http://login.example.test/authorize"); },
         "https://"},
    };
    for (const Case& c : cases) {
        OAuthSettings s = settings;
        c.change(s);
        const AuthorizeResult r = authorizeLogin(s, store, QStringLiteral("alice"), out, options);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_TRUE(r.message.contains(QLatin1String(c.says))) << c.name << ": " << r.message.toStdString();
    }
}

} // namespace
