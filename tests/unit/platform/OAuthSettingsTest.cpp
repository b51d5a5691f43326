/*
 * Checks how OAuth sign-in is configured and which parts of it are enforced. An [OAuth2] section
 * is parsed into settings, a provider preset fills the gaps, and the resulting host list decides
 * whether a mail account signs in with a token. Separate tests cover the rule for acceptable
 * endpoint URLs and the PKCE pair of verifier and challenge. Nothing here contacts a provider; the
 * URLs are merely compared as text.
 */
#include "platform/oauth/OAuthSettings.h"

#include "platform/dataaccess/IniFile.h"
#include "platform/error/Error.h"
#include "platform/oauth/EndpointUrl.h"
#include "platform/oauth/Pkce.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace nuvro;
using namespace nuvro::oauth;

namespace {

// Adds the section header itself, so callers pass bare key lines; an empty string gives a section
// without keys.
OAuthSettings parse(const char* section) {
    return OAuthSettings::fromIni(
        data::IniFile::parse(QStringLiteral("[OAuth2]\n") + QString::fromUtf8(section)));
}

const QString kMicrosoftScope = QStringLiteral(
    "https://outlook.office.com/POP.AccessAsUser.All https://outlook.office.com/SMTP.Send offline_access");

struct PresetCase {
    // Becomes the last part of the test's name, so it must be unique in the suite and hold only
    // letters, digits and underscores, as gtest requires.
    const char* name;
    const char* ini;
    const char* tenant;
    // An empty expected URL means the preset offers no such flow: the Microsoft rows have a device
    // URL and no authorization URL, the Google rows the reverse.
    const char* deviceUrl;
    const char* authorizationUrl;
    const char* tokenUrl;
    QString scope;
};

class Presets : public ::testing::TestWithParam<PresetCase> {};

// A value from the file wins over the preset, key by key. In the row with its own tenant,
// contoso.example replaces "organizations" inside the device URL, yet the token URL stays the
// local one the file gives. Without a provider nothing is filled in.
TEST_P(Presets, FillOnlyWhatTheFileLeavesEmpty) {
    const PresetCase& c = GetParam();
    const OAuthSettings s = parse(c.ini);
    EXPECT_EQ(s.tenant, QString::fromUtf8(c.tenant));
    EXPECT_EQ(s.deviceAuthorizationUrl, QString::fromUtf8(c.deviceUrl));
    EXPECT_EQ(s.authorizationUrl, QString::fromUtf8(c.authorizationUrl));
    EXPECT_EQ(s.tokenUrl, QString::fromUtf8(c.tokenUrl));
    EXPECT_EQ(s.scope, c.scope);
}

INSTANTIATE_TEST_SUITE_P(
    OAuthSettings, Presets,
    ::testing::Values(
        PresetCase{"MicrosoftDefaultTenant", "Provider=microsoft\n", "organizations",
                   "https://login.microsoftonline.com/organizations/oauth2/v2.0/devicecode", "",
                   "https://login.microsoftonline.com/organizations/oauth2/v2.0/token", kMicrosoftScope},
        PresetCase{"MicrosoftOwnTenantAndTokenUrl",
                   "Provider=Microsoft\nTenant=contoso.example\nTokenUrl=http://127.0.0.1:9/token\n",
                   "contoso.example",
                   "https://login.microsoftonline.com/contoso.example/oauth2/v2.0/devicecode", "",
                   "http://127.0.0.1:9/token", kMicrosoftScope},
        PresetCase{"GoogleBrowser", "Provider=google\n", "", "",
                   "https://accounts.google.com/o/oauth2/v2/auth", "https://oauth2.googleapis.com/token",
                   QStringLiteral("https://mail.google.com/")},
        PresetCase{"GoogleOwnScope", "Provider=google\nScope=https://mail.google.com/ openid\n", "", "",
                   "https://accounts.google.com/o/oauth2/v2/auth", "https://oauth2.googleapis.com/token",
                   QStringLiteral("https://mail.google.com/ openid")},
        PresetCase{"NoProviderTakesTheFileAsIs",
                   "DeviceAuthorizationUrl=http://localhost:8/devicecode\nTokenUrl=http://localhost:8/token\n"
                   "Scope=mail\n",
                   "", "http://localhost:8/devicecode", "", "http://localhost:8/token",
                   QStringLiteral("mail")}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(OAuthSettings, ReadsTheOtherKeysAndAsksGoogleForARefreshToken) {
    // The spaces around the hosts and the two trailing commas are deliberate input: entries are
    // trimmed and empty ones dropped, which leaves two.
    const OAuthSettings s = parse("Hosts= pop.gmail.com , smtp.gmail.com,,\nProvider=google\nClientId=app-1\n"
                                  "ClientSecret=not-so-secret\nTokenCommand=/usr/bin/token-for --mail\n");
    EXPECT_EQ(s.hosts, QStringList({QStringLiteral("pop.gmail.com"), QStringLiteral("smtp.gmail.com")}));
    EXPECT_EQ(s.provider, "google");
    EXPECT_EQ(s.clientId, "app-1");
    EXPECT_EQ(s.clientSecret, "not-so-secret");
    EXPECT_EQ(s.tokenCommand, "/usr/bin/token-for --mail");
    // Google issues a refresh token for offline access, and asking for consent again makes it do
    // so on a repeated sign-in too.
    EXPECT_TRUE(s.extraAuthorizationParameters.contains(
        qMakePair(QStringLiteral("access_type"), QStringLiteral("offline"))));
    EXPECT_TRUE(s.extraAuthorizationParameters.contains(
        qMakePair(QStringLiteral("prompt"), QStringLiteral("consent"))));
    // Microsoft needs no extra parameters, since its preset asks for offline_access in the scope.
    EXPECT_TRUE(parse("Provider=microsoft\n").extraAuthorizationParameters.isEmpty());
}

TEST(OAuthSettings, RefusesAnUnknownProviderAndAnUnreadableFile) {
    // Caught by hand and not with EXPECT_THROW, because the message must also name the rejected
    // provider.
    try {
        parse("Provider=yahoo\n");
        ADD_FAILURE() << "an unknown provider was taken";
    } catch (const Error& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("yahoo"))) << e.description().toStdString();
    }
    QTemporaryDir dir;
    EXPECT_THROW(OAuthSettings::load(dir.filePath(QStringLiteral("missing.ini"))), Error);
    // An empty path means no file was configured and gives empty settings; a path that leads
    // nowhere, as above, is an error.
    EXPECT_TRUE(OAuthSettings::load({}).hosts.isEmpty());
    EXPECT_TRUE(OAuthSettings::load({}).tokenUrl.isEmpty());
}

TEST(OAuthSettings, SignsInWithTokenByTheHostPartOfTheAccountsText) {
    // Both the list and the account's text are reduced to a bare host before they are compared,
    // ignoring case. So [fd00::5]:995 in the list matches the account fd00::5. An address with
    // several colons and no brackets is taken whole; cutting ::1 at its last colon would leave a
    // wrong host and port 1.
    const OAuthSettings s = parse("Hosts=outlook.office365.com,SMTP.Office365.com,::1,[fd00::5]:995\n");
    // The false rows show that the whole host must match: neither a parent domain nor a longer
    // name that begins with a listed host will do.
    struct Case {
        const char* accountHost;
        bool token;
    } cases[] = {
        {"outlook.office365.com", true},
        {"OUTLOOK.office365.com:995", true},
        {"smtp.office365.com:587", true},
        {"[::1]:995", true},
        {"::1", true},
        {"fd00::5", true},
        {"office365.com", false},
        {"outlook.office365.com.evil", false},
        {"mail.example.com:995", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.signsInWithToken(QString::fromUtf8(c.accountHost)), c.token) << c.accountHost;
    // With no hosts listed, no account uses a token, whatever its server.
    EXPECT_FALSE(parse("").signsInWithToken(QStringLiteral("outlook.office365.com")));
}

TEST(EndpointUrl, AllowsPlainHttpOnlyOnThisMachine) {
    struct Case {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://login.microsoftonline.com/x/oauth2/v2.0/token", true},
        {"http://127.0.0.1:8080/token", true},
        {"http://127.8.9.10/token", true},
        {"http://[::1]:8080/token", true},
        {"http://LocalHost/token", true},
        {"http://login.example.com/token", false},
        {"http://128.0.0.1/token", false},
        {"http://localhost.example.com/token", false},
        {"ftp://127.0.0.1/token", false},
        {"file:///etc/passwd", false},
        {"", false},
        {"not a url", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(endpointUrlProblem(QString::fromUtf8(c.url)).isEmpty(), c.allowed) << c.url;
}

TEST(Pkce, S256MatchesTheWorkedExampleAndEveryVerifierIsNew) {
    // A fixed verifier with a known answer catches a wrong hash or encoding, which comparing
    // generated pairs with challengeFor alone could not.
    EXPECT_EQ(Pkce::challengeFor(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    const Pkce a = Pkce::generate();
    const Pkce b = Pkce::generate();
    // 32 bytes are 256 bits; at 6 bits a character that takes 43 characters once the padding is
    // dropped.
    EXPECT_EQ(a.verifier.size(), 43); // the shortest verifier allowed, from 32 random bytes
    EXPECT_NE(a.verifier, b.verifier);
    EXPECT_EQ(a.challenge, Pkce::challengeFor(a.verifier));
    // These characters belong to ordinary Base64 and would need escaping in a URL or form body.
    EXPECT_FALSE(a.verifier.contains(u'=') || a.verifier.contains(u'+') || a.verifier.contains(u'/'));
}

} // namespace
