/*
 * Builds the unencoded answers that Pop3Session turns into base64 and sends during a token
 * sign-in.
 */
#include "platform/mail/SaslBearer.h"

namespace nuvro::mailcore::sasl {

QByteArray oauthBearer(const QString& login, const QString& host, int port, const QString& token) {
    QByteArray name = login.toUtf8();
    // "=" goes first; otherwise "a,b" would become "a=2Cb" and then "a=3D2Cb".
    name.replace('=', "=3D").replace(',', "=2C");
    return "n,a=" + name + ",\x01host=" + host.toUtf8() + "\x01port=" + QByteArray::number(port) +
           "\x01"
           "auth=Bearer " +
           token.toUtf8() + "\x01\x01";
}

QByteArray xoauth2(const QString& login, const QString& token) {
    // The literal is split before "auth" because a hex escape would take the "a" as another digit.
    return "user=" + login.toUtf8() +
           "\x01"
           "auth=Bearer " +
           token.toUtf8() + "\x01\x01";
}

QByteArray errorAcknowledgement(bool oauthBearer) {
    return oauthBearer ? QByteArray("\x01") : QByteArray();
}

} // namespace nuvro::mailcore::sasl
