/*
 * Supplies access tokens for a login, either from a configured command or from the token store
 * backed by the token endpoint. obtain first reads the store without a lock and returns a token
 * that still has enough life; otherwise it goes on to refresh, which renew enters directly.
 * refresh takes the login's lock, reads the entry again, posts the refresh token and writes the
 * new entry back before returning the access token. Store entries are keyed by token URL and login
 * together, so changing the URL in the settings leads to a different entry.
 */
#include "platform/oauth/AccessTokens.h"

#include "platform/oauth/TokenCommand.h"
#include "platform/oauth/TokenEndpoint.h"
#include "platform/oauth/TokenReply.h"

#include <QDateTime>

namespace nuvro::oauth {

namespace {

TokenResult failed(TokenResult::Status status, QString reason) {
    TokenResult r;
    r.status = status;
    r.reason = std::move(reason);
    return r;
}

TokenResult ok(const QString& token) {
    TokenResult r;
    r.status = TokenResult::Status::Ok;
    r.token = token;
    return r;
}

} // namespace

// An empty now is replaced by the system clock, so m_now can be called without a check. The store
// is held by reference and must outlive this object.
AccessTokens::AccessTokens(OAuthSettings settings, TokenStore& store, int timeoutSeconds, QString caFile,
                           std::function<qint64()> now)
    : m_settings(std::move(settings)), m_store(store), m_timeoutSeconds(timeoutSeconds),
      m_caFile(std::move(caFile)),
      m_now(now ? std::move(now) : [] { return QDateTime::currentSecsSinceEpoch(); }) {}

TokenResult AccessTokens::obtain(const QString& login) {
    // A configured command takes precedence over the store and the endpoint, even when a TokenUrl
    // is set as well.
    if (!m_settings.tokenCommand.isEmpty())
        return runTokenCommand(m_settings.tokenCommand, login, m_timeoutSeconds);
    if (m_settings.tokenUrl.isEmpty())
        return failed(TokenResult::Status::Failed, QStringLiteral("[OAuth2] names no TokenUrl"));
    const std::optional<TokenStore::Entry> stored = m_store.read(m_settings.tokenUrl, login);
    // With expiresAt 1000, a call at 940 leaves 60 seconds and reuses the token; at 941 only 59
    // are left and a refresh follows. This read takes no lock, so a lasting token costs no
    // waiting.
    if (stored && !stored->accessToken.isEmpty() && stored->expiresAt - m_now() >= kMinimumLifetimeSeconds)
        return ok(stored->accessToken);
    return refresh(login, false);
}

TokenResult AccessTokens::renew(const QString& login) {
    if (!m_settings.tokenCommand.isEmpty())
        return runTokenCommand(m_settings.tokenCommand, login, m_timeoutSeconds);
    if (m_settings.tokenUrl.isEmpty())
        return failed(TokenResult::Status::Failed, QStringLiteral("[OAuth2] names no TokenUrl"));
    // Passing true skips the lifetime check in refresh; without it the token just refused would be
    // returned again while its stated expiry lies ahead.
    return refresh(login, true);
}

TokenResult AccessTokens::refresh(const QString& login, bool evenIfFresh) {
    // The lock object lives until the function returns, so the second read, the request and the
    // write all happen within its lifetime.
    const TokenStore::Lock lock = m_store.lock(m_settings.tokenUrl, login);
    if (!lock.held())
        return failed(TokenResult::Status::Failed, lock.why());
    // Read again under the lock: another run may have refreshed (and rotated) meanwhile.
    const std::optional<TokenStore::Entry> stored = m_store.read(m_settings.tokenUrl, login);
    if (!evenIfFresh && stored && !stored->accessToken.isEmpty() &&
        stored->expiresAt - m_now() >= kMinimumLifetimeSeconds)
        return ok(stored->accessToken);
    // An entry may exist without a refresh token, as keep in Authorize.cpp stores one when the
    // server gave none. Such a login works until its access token runs short and then ends up
    // here.
    if (!stored || stored->refreshToken.isEmpty())
        return failed(TokenResult::Status::NotSignedIn,
                      QStringLiteral("%1 has not been signed in with the mail provider").arg(login));

    Form form{{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
              {QStringLiteral("refresh_token"), stored->refreshToken},
              {QStringLiteral("client_id"), m_settings.clientId}};
    // A client without a secret, or settings without a scope, leave the field out rather than send
    // it empty.
    if (!m_settings.clientSecret.isEmpty())
        form.append({QStringLiteral("client_secret"), m_settings.clientSecret});
    if (!m_settings.scope.isEmpty())
        form.append({QStringLiteral("scope"), m_settings.scope});
    EndpointOptions options;
    options.timeoutSeconds = m_timeoutSeconds;
    options.caFile = m_caFile;
    const EndpointReply reply = postForm(m_settings.tokenUrl, form, options);
    switch (reply.kind) {
    case EndpointReply::Kind::Ok:
        break;
    case EndpointReply::Kind::OAuthError:
        // Only invalid_grant means the stored sign-in itself is rejected; other OAuth errors
        // become Failed, so the user isn't told to sign in again for, say, a wrong client id.
        if (reply.error == QLatin1String("invalid_grant"))
            return failed(
                TokenResult::Status::Refused,
                QStringLiteral("the sign-in of %1 is no longer accepted (%2)").arg(login, reply.reason));
        return failed(TokenResult::Status::Failed, reply.reason);
    case EndpointReply::Kind::Unreachable:
        return failed(TokenResult::Status::Unreachable, reply.reason);
    case EndpointReply::Kind::Failed:
        return failed(TokenResult::Status::Failed, reply.reason);
    }
    // The same clock as in the lifetime checks is passed in, so a replaced clock governs both.
    const std::optional<TokenStore::Entry> renewed =
        entryFromReply(reply.body, stored->refreshToken, m_now());
    if (!renewed)
        return failed(TokenResult::Status::Failed,
                      QStringLiteral("the sign-in server's answer holds no access token"));
    // The old refresh token may be dead already: the new one is kept before anything uses the answer.
    QString why;
    if (!m_store.write(m_settings.tokenUrl, login, *renewed, &why))
        return failed(TokenResult::Status::Failed,
                      QStringLiteral("the renewed sign-in could not be kept: %1").arg(why));
    return ok(renewed->accessToken);
}

} // namespace nuvro::oauth
