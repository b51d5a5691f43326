/*
 * Compares the SASL responses built for OAUTHBEARER and XOAUTH2 with fixed expected bytes, then
 * checks the escaping of the login and the answers to an error challenge.
 */
#include "platform/mail/SaslBearer.h"

#include <gtest/gtest.h>

using namespace nuvro::mailcore;

// The examples the mechanisms' own documents give, byte for byte.
TEST(SaslBearer, OAuthBearerResponseIsTheOneOfRfc7628) {
    // The expected text is split before \"auth\" on purpose: a hex escape takes in every hex digit
    // that follows, so \"\\x01auth\" would read the a as part of the escape.
    EXPECT_EQ(sasl::oauthBearer(QStringLiteral("user@example.com"), QStringLiteral("server.example.com"), 143,
                                QStringLiteral("vF9dft4qmTc2Nvb3RlckBhbHRhdmlzdGEuY29tCg==")),
              QByteArray("n,a=user@example.com,\x01host=server.example.com\x01port=143\x01"
                         "auth=Bearer vF9dft4qmTc2Nvb3RlckBhbHRhdmlzdGEuY29tCg==\x01\x01"));
}

TEST(SaslBearer, XOAuth2ResponseIsTheOneGoogleDocuments) {
    EXPECT_EQ(
        sasl::xoauth2(QStringLiteral("someuser@example.com"),
                      QStringLiteral("ya29.vF9dft4qmTc2Nvb3RlckBhdHRhdmlzdGEuY29tCg"))
            .toBase64(),
        QByteArray("dXNlcj1zb21ldXNlckBleGFtcGxlLmNvbQFhdXRoPUJlYXJlciB5YTI5LnZGOWRmdDRxbVRjMk52YjNSbGNr"
                   "QmhkSFJoZG1semRHRXVZMjl0Q2cBAQ=="));
}

// A login with the two characters that end or split the name is escaped as a saslname.
TEST(SaslBearer, OAuthBearerEscapesCommaAndEqualsInTheLogin) {
    // The comma becomes =2C and the equals sign =3D; the plain comma after them is the one that
    // ends the name.
    EXPECT_TRUE(sasl::oauthBearer(QStringLiteral("a,b=c"), QStringLiteral("h"), 1, QStringLiteral("t"))
                    .startsWith("n,a=a=2Cb=3Dc,\x01"));
}

TEST(SaslBearer, ErrorChallengeIsAnsweredAsEachMechanismAsks) {
    EXPECT_EQ(sasl::errorAcknowledgement(true), QByteArray("\x01"));
    EXPECT_EQ(sasl::errorAcknowledgement(false), QByteArray());
}
