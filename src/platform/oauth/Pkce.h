#pragma once

#include <QString>

namespace nuvro::oauth {

// Proof Key for Code Exchange with the S256 method (RFC 7636): the browser's sign-in carries the
// challenge, the code exchange the verifier, so a code caught on its way back is of no use alone.
struct Pkce {
    QString verifier;  // 43 characters of base64url from 32 random bytes
    QString challenge; // base64url(SHA-256(verifier)), no padding

    static Pkce generate();
    static QString challengeFor(const QString& verifier);
};

// base64url text of count random bytes from the system's secure source, no padding.
QString randomToken(int count);

} // namespace nuvro::oauth
