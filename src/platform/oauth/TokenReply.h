#pragma once

#include "platform/oauth/TokenStore.h"

#include <QJsonObject>
#include <optional>

namespace nuvro::oauth {

// The entry to store from a token endpoint's success answer: the new refresh token, or the one in
// use when the server sent none; the access token and when it ends (an answer without a lifetime
// counts as one hour, the providers' usual). nullopt when the answer holds no access token.
std::optional<TokenStore::Entry> entryFromReply(const QJsonObject& body, const QString& refreshTokenInUse,
                                                qint64 now);

} // namespace nuvro::oauth
