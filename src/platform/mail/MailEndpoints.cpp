/*
 * Turns the mail server settings of an account into a checked endpoint: a URL, host, port and TLS
 * mode. smtpEndpoint and popEndpoint each choose the scheme, default port and TLS mode by their
 * own rules, then both pass through make, which has the final say on host and port. Unusable
 * settings give an empty result rather than an error text.
 */
#include "platform/mail/MailEndpoints.h"

#include <arpa/inet.h>

namespace nuvro::mailcore {

namespace {

// A DNS name or an IPv4 address: letters, digits, dots, hyphens and underscores only, so nothing
// in the account row can add a path, credentials or another scheme to the URL.
bool isHostName(const QString& host) {
    if (host.isEmpty() || host.size() > 253)
        return false;
    for (QChar ch : host) {
        const bool plain = (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') ||
                           (ch >= u'0' && ch <= u'9') || ch == u'.' || ch == u'-' || ch == u'_';
        if (!plain)
            return false;
    }
    return true;
}

bool isIpv6(const QString& host) {
    in6_addr address{};
    // Characters outside Latin-1 become question marks in the conversion, which inet_pton then
    // refuses.
    return ::inet_pton(AF_INET6, host.toLatin1().constData(), &address) == 1;
}

std::optional<Endpoint> make(const QString& scheme, const QString& host, int port, Tls tls) {
    const bool v6 = isIpv6(host);
    if (!v6 && !isHostName(host))
        return std::nullopt;
    if (port <= 0 || port > 65535)
        return std::nullopt;
    Endpoint endpoint;
    endpoint.host = host;
    endpoint.port = port;
    endpoint.tls = tls;
    endpoint.url = scheme + QStringLiteral("://") + (v6 ? u'[' + host + u']' : host) + u':' +
                   QString::number(port) + u'/';
    return endpoint;
}

} // namespace

std::optional<Endpoint> smtpEndpoint(const QString& host, int port, bool smtpSsl, bool startTls) {
    const QString h = host.trimmed();
    // Refused up front because the branches below treat only 0 as "not set"; make refuses ports
    // above 65535.
    if (port < 0)
        return std::nullopt;
    // smtpSsl takes precedence over startTls. With it on, port 587 gives "smtp" with
    // StartRequired, while 0 and 465 both give "smtps" on 465.
    if (smtpSsl) {
        if (port == 0 || port == 465)
            return make(QStringLiteral("smtps"), h, 465, Tls::Implicit);
        return make(QStringLiteral("smtp"), h, port, Tls::StartRequired);
    }
    return make(QStringLiteral("smtp"), h, port == 0 ? 25 : port, startTls ? Tls::StartRequired : Tls::None);
}

std::optional<Endpoint> popEndpoint(const QString& hostAndPort, const QStringList& plainLoginHosts) {
    const QString text = hostAndPort.trimmed();
    QString host = text;
    QString portText;
    bool hasPort = false;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        // For "[::1]:995" the bracket closes at position 4, so the host is "::1" and the rest
        // ":995".
        host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':'))
                return std::nullopt;
            portText = rest.mid(1);
            hasPort = true;
        }
    } else if (text.count(u':') == 1) {
        host = text.section(u':', 0, 0);
        portText = text.section(u':', 1);
        hasPort = true;
    }
    int port = 110;
    if (hasPort) {
        bool ok = false;
        port = portText.toInt(&ok);
        // An empty port, as in "host:", fails here too instead of falling back to the default.
        if (!ok)
            return std::nullopt;
    }
    if (port == 995)
        return make(QStringLiteral("pop3s"), host, port, Tls::Implicit);
    bool plainAllowed = false;
    for (QString allowed : plainLoginHosts) {
        allowed = allowed.trimmed();
        // Brackets are stripped so that an entry like "[::1]" matches the host, which has already
        // lost its own.
        if (allowed.startsWith(u'[') && allowed.endsWith(u']'))
            allowed = allowed.mid(1, allowed.size() - 2);
        plainAllowed =
            plainAllowed || (!allowed.isEmpty() && allowed.compare(host, Qt::CaseInsensitive) == 0);
    }
    return make(QStringLiteral("pop3"), host, port, plainAllowed ? Tls::StartIfOffered : Tls::StartRequired);
}

} // namespace nuvro::mailcore
