#pragma once

#include <QByteArray>
#include <QString>

// The client's first response of the two SASL mechanisms that carry an OAuth 2.0 access token, not
// yet base64-encoded. Both are sent only after the server's empty challenge, never as an initial
// response, so that a token of any length fits the line.
namespace nuvro::mailcore::sasl {

// RFC 7628: "n,a=<login>,^Ahost=<host>^Aport=<port>^Aauth=Bearer <token>^A^A", the login escaped
// as a saslname ("," as "=2C", "=" as "=3D").
QByteArray oauthBearer(const QString& login, const QString& host, int port, const QString& token);

// The older mechanism that Microsoft and Google document: "user=<login>^Aauth=Bearer <token>^A^A".
QByteArray xoauth2(const QString& login, const QString& token);

// What the client answers to a challenge that reports a refused token, so that the server ends
// the exchange with its failure: a lone ^A for OAUTHBEARER (RFC 7628), empty for XOAUTH2.
QByteArray errorAcknowledgement(bool oauthBearer);

} // namespace nuvro::mailcore::sasl
