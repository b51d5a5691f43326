#pragma once

#include "platform/oauth/OAuthSettings.h"
#include "platform/oauth/TokenStore.h"

#include <QString>
#include <functional>

namespace nuvro::oauth {

// What a mail session gets when it asks for a login's access token.
struct TokenResult {
    enum class Status {
        Ok,
        NotSignedIn, // nothing stored for this login: it must be signed in first
        Refused,     // the server refused the stored sign-in (invalid_grant): sign in again
        Unreachable, // the token endpoint did not answer, as a mail server that does not answer
        Failed       // anything else, said in reason
    };
    Status status = Status::Failed;
    QString token;  // the access token when Ok; never logged
    QString reason; // one line in plain words for the user and the log; never a token
};

// The access-token source of the mail sessions: the stored token while it lasts, else a refresh
// (under the store's lock, the rotated refresh token stored before the new access token is
// handed out), or the office's TokenCommand instead of all that.
class AccessTokens {
public:
    // A token kept in store is used only while it has at least this long left.
    static constexpr qint64 kMinimumLifetimeSeconds = 60;

    // timeoutSeconds: a token endpoint (or TokenCommand) silent this long is given up; caFile:
    // extra trusted CAs; now: the clock in unix seconds (default: the system's).
    AccessTokens(OAuthSettings settings, TokenStore& store, int timeoutSeconds = 60, QString caFile = {},
                 std::function<qint64()> now = {});

    TokenResult obtain(const QString& login);
    // The server refused a token before its stated expiry: refresh once regardless of expiry
    // (TokenCommand: run it again).
    TokenResult renew(const QString& login);

private:
    TokenResult refresh(const QString& login, bool evenIfFresh);

    OAuthSettings m_settings;
    TokenStore& m_store;
    int m_timeoutSeconds;
    QString m_caFile;
    std::function<qint64()> m_now;
};

} // namespace nuvro::oauth
