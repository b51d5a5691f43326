#include "platform/oauth/Authorize.h"

namespace nuvro::oauth {

AuthorizeResult authorizeLogin(const OAuthSettings&, TokenStore&, const QString&, QTextStream&,
                               const AuthorizeOptions&) {
    return {false, QStringLiteral("sign-in is not built yet")};
}

} // namespace nuvro::oauth
