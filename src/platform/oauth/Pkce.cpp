/*
 * Creates the random values of a browser sign-in: the state and the PKCE pair of verifier and
 * challenge.
 */
#include "platform/oauth/Pkce.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>

namespace nuvro::oauth {

namespace {

// The URL alphabet without padding, as RFC 7636 requires for the challenge.
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

} // namespace

QString randomToken(int count) {
    QByteArray bytes;
    bytes.reserve(count);
    // QRandomGenerator::system() reads the operating system's cryptographic source.
    while (bytes.size() < count) {
        const quint32 word = QRandomGenerator::system()->generate();
        // Takes up to four bytes per word and cuts the last one to fit. 32 bytes become 43
        // characters, the shortest verifier RFC 7636 allows; 16 bytes become 22.
        bytes.append(reinterpret_cast<const char*>(&word), qMin<qsizetype>(4, count - bytes.size()));
    }
    return QString::fromLatin1(bytes.toBase64(kBase64Url));
}

QString Pkce::challengeFor(const QString& verifier) {
    // The hash covers the verifier's text, not the bytes behind it, because the server computes it
    // from the text it receives.
    return QString::fromLatin1(
        QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256).toBase64(kBase64Url));
}

Pkce Pkce::generate() {
    Pkce p;
    p.verifier = randomToken(32);
    p.challenge = challengeFor(p.verifier);
    return p;
}

} // namespace nuvro::oauth
