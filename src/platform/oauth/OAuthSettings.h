#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace nuvro::data {
class IniFile;
}

namespace nuvro::oauth {

// The [OAuth2] section of the settings file: which mail hosts sign in with a token, and where the
// tokens come from. A provider's preset fills every key the file leaves empty, so an office (or a
// test) can still point any URL elsewhere.
struct OAuthSettings {
    QStringList hosts; // [OAuth2] Hosts, comma-separated, trimmed
    QString provider;  // "microsoft", "google" or empty
    QString clientId, clientSecret;
    QString tenant; // microsoft only; default "organizations"
    QString deviceAuthorizationUrl, authorizationUrl, tokenUrl, scope;
    QString tokenCommand;
    // Added to the browser's authorization address (no key in the file; from the preset): Google
    // issues a refresh token only when asked for offline access with consent.
    QList<QPair<QString, QString>> extraAuthorizationParameters;

    // The [OAuth2] section of the ini; empty path: nothing configured. Throws nuvro::Error for an
    // unknown provider or a file that cannot be read.
    static OAuthSettings load(const QString& iniPath);
    static OAuthSettings fromIni(const data::IniFile& ini);

    // The account's host text ("host", "host:port" or "[v6]:port") signs in with a token: its
    // host part is one of hosts, letter case ignored.
    bool signsInWithToken(const QString& accountHost) const;
};

// The host part of an account's host text: "host", "host:port", "[v6]:port" or a bare v6 address.
QString hostPart(const QString& hostText);

} // namespace nuvro::oauth
