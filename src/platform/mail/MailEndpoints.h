#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Where and how the mail manager connects, from the account's settings.
namespace nuvro::mailcore {

enum class Tls {
    None,          // plain connection
    Implicit,      // TLS from the start
    StartRequired, // STARTTLS/STLS, and fail when the server does not offer it
    StartIfOffered // STLS when the server offers it
};

struct Endpoint {
    QString url; // scheme://host:port/ for libcurl; the host is checked, never passed through as is
    QString host;
    int port = 0;
    Tls tls = Tls::None;
};

// The outgoing server. Port 0 means the default. smtpSsl on: TLS from the start on 465 or no port,
// STARTTLS (required) on any other port. startTls on (smtpSsl off): STARTTLS required. Both off: plain.
// Nothing when the host is empty or not a host name or address.
std::optional<Endpoint> smtpEndpoint(const QString& host, int port, bool smtpSsl, bool startTls);

// The incoming server, "host" or "host:port" ("[v6]:port"): 995 means TLS from the start, any other
// port (default 110) STLS, required unless the host is one of plainLoginHosts (host names or
// addresses, compared without regard to letter case), where STLS is used when offered and a
// clear-text login is allowed otherwise. Nothing when the text is not a host with an optional port.
std::optional<Endpoint> popEndpoint(const QString& hostAndPort, const QStringList& plainLoginHosts = {});

} // namespace nuvro::mailcore
