/*
 * Turns a token endpoint's JSON answer into a store entry, filling in what the server left out.
 */
#include "platform/oauth/TokenReply.h"

#include <QJsonValue>

namespace nuvro::oauth {

std::optional<TokenStore::Entry> entryFromReply(const QJsonObject& body, const QString& refreshTokenInUse,
                                                qint64 now) {
    TokenStore::Entry e;
    e.accessToken = body.value(QLatin1String("access_token")).toString();
    if (e.accessToken.isEmpty())
        return std::nullopt;
    e.refreshToken = body.value(QLatin1String("refresh_token")).toString();
    if (e.refreshToken.isEmpty())
        e.refreshToken = refreshTokenInUse;
    // Some servers send the lifetime as text.
    const QJsonValue lifetime = body.value(QLatin1String("expires_in"));
    qint64 seconds = lifetime.isString() ? lifetime.toString().toLongLong() : lifetime.toInteger(3600);
    // Text that is no number became 0 above and ends here as 3600. With now at 1000, "7200" gives
    // an end at 8200.
    if (seconds <= 0)
        seconds = 3600;
    e.expiresAt = now + seconds;
    return e;
}

} // namespace nuvro::oauth
