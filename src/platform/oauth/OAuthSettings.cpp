/*
 * Reads the OAuth2 section into an OAuthSettings and answers which mail hosts sign in with a
 * token. fromIni copies the keys first and lets the provider's preset fill the gaps afterwards, so
 * values from the file take precedence. signsInWithToken later compares an account's host with the
 * configured list, both reduced by hostPart.
 */
#include "platform/oauth/OAuthSettings.h"

#include "platform/dataaccess/IniFile.h"
#include "platform/error/Error.h"

namespace nuvro::oauth {

namespace {

const QString kSection = QStringLiteral("OAuth2");
const QString kSource = QStringLiteral("OAuth2 settings");
constexpr qint32 kInvalidSetting = 5; // "Invalid procedure call or argument"

void fillEmpty(QString& value, const QString& preset) {
    if (value.isEmpty())
        value = preset;
}

void applyMicrosoft(OAuthSettings& s) {
    // The tenant has to be settled before the base is built, as it becomes part of the path:
    // without one, the token URL ends in "/organizations/oauth2/v2.0/token". A URL set in the file
    // is kept as it is and ignores the tenant.
    fillEmpty(s.tenant, QStringLiteral("organizations"));
    const QString base = QStringLiteral("https://login.microsoftonline.com/%1/oauth2/v2.0/").arg(s.tenant);
    fillEmpty(s.deviceAuthorizationUrl, base + QStringLiteral("devicecode"));
    fillEmpty(s.tokenUrl, base + QStringLiteral("token"));
    // offline_access asks for a refresh token, without which the sign-in would last only as long
    // as the first access token. A scope of the office's own replaces the whole list and has to
    // name it again.
    fillEmpty(s.scope, QStringLiteral("https://outlook.office.com/POP.AccessAsUser.All "
                                      "https://outlook.office.com/SMTP.Send offline_access"));
}

// Google offers no device code for the mail scope, so its preset signs in through the browser.
void applyGoogle(OAuthSettings& s) {
    fillEmpty(s.authorizationUrl, QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"));
    fillEmpty(s.tokenUrl, QStringLiteral("https://oauth2.googleapis.com/token"));
    fillEmpty(s.scope, QStringLiteral("https://mail.google.com/"));
    s.extraAuthorizationParameters = {{QStringLiteral("access_type"), QStringLiteral("offline")},
                                      {QStringLiteral("prompt"), QStringLiteral("consent")}};
}

} // namespace

OAuthSettings OAuthSettings::load(const QString& iniPath) {
    if (iniPath.isEmpty())
        return {};
    return fromIni(data::IniFile::read(iniPath));
}

OAuthSettings OAuthSettings::fromIni(const data::IniFile& ini) {
    // A missing key and one holding only blanks are treated alike as empty, which is what the
    // presets test for.
    const auto value = [&ini](const char* key) { return ini.value(kSection, QLatin1String(key)).trimmed(); };
    OAuthSettings s;
    // Empty pieces are skipped, so "a, ,b," gives the two hosts a and b.
    for (const QString& host : value("Hosts").split(u',')) {
        if (!host.trimmed().isEmpty())
            s.hosts.append(host.trimmed());
    }
    // Lowercased, so "Google" and "google" select the same preset.
    s.provider = value("Provider").toLower();
    s.clientId = value("ClientId");
    s.clientSecret = value("ClientSecret");
    s.tenant = value("Tenant");
    s.deviceAuthorizationUrl = value("DeviceAuthorizationUrl");
    s.authorizationUrl = value("AuthorizationUrl");
    s.tokenUrl = value("TokenUrl");
    s.scope = value("Scope");
    s.tokenCommand = value("TokenCommand");
    if (s.provider == QLatin1String("microsoft")) {
        applyMicrosoft(s);
    } else if (s.provider == QLatin1String("google")) {
        applyGoogle(s);
    } else if (!s.provider.isEmpty()) {
        // The message reads the value again to show the spelling in the file, not the lowercased
        // one.
        throw Error(kInvalidSetting, kSource,
                    QStringLiteral("Unknown Provider '%1' in [OAuth2] (use microsoft or google, or leave it "
                                   "empty and set the URLs).")
                        .arg(value("Provider")));
    }
    return s;
}

QString hostPart(const QString& hostText) {
    const QString text = hostText.trimmed();
    // Brackets enclose a v6 address whose colons must not be taken for a port: "[::1]:995" gives
    // "::1". When the closing bracket is missing, everything after the opening one is taken.
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        return close < 0 ? text.mid(1) : text.mid(1, close - 1);
    }
    // One colon separates a port; more than one is a bare v6 address.
    if (text.count(u':') == 1)
        return text.left(text.indexOf(u':'));
    return text;
}

bool OAuthSettings::signsInWithToken(const QString& accountHost) const {
    const QString host = hostPart(accountHost);
    // An account without a host never matches, even if an entry in the list reduces to an empty
    // host, as ":995" does.
    if (host.isEmpty())
        return false;
    for (const QString& entry : hosts) {
        // The entry is reduced as well, so a port on either side plays no part: "mail.example:995"
        // in the list matches the account host "Mail.Example".
        if (hostPart(entry).compare(host, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace nuvro::oauth
