#pragma once

#include "platform/oauth/OAuthSettings.h"
#include "platform/oauth/TokenStore.h"

#include <QString>
#include <QTextStream>

namespace nuvro::oauth {

struct AuthorizeOptions {
    int timeoutSeconds = 60;                     // each request to the sign-in server
    QString caFile;                              // trusted besides the system's CAs
    int browserTimeoutSeconds = 300;             // the browser's sign-in is given up after this long
    int slowDownSeconds = 5;                     // added to the polling interval on each slow_down
    QString opener = QStringLiteral("xdg-open"); // opens the address in the user's browser
};

struct AuthorizeResult {
    bool ok = false;
    QString message; // one line in plain words; never a token
};

// The interactive sign-in of one login, its tokens stored through store (under its lock).
// Device code (RFC 8628) when settings name a device authorization URL: prints the address and
// the code, polls at the server's interval (slower on slow_down) until the user has signed in,
// declined, or the code expires. Otherwise the browser (RFC 8252): authorization code with PKCE
// S256, the redirect taken on 127.0.0.1 at a free port, the address printed and opened with the
// opener, the state checked.
AuthorizeResult authorizeLogin(const OAuthSettings& settings, TokenStore& store, const QString& login,
                               QTextStream& out, const AuthorizeOptions& options = {});

} // namespace nuvro::oauth
