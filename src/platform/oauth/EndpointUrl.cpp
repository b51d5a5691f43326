/*
 * Decides whether an endpoint address may be used and words the reason when it may not, accepting
 * https for any host and http for this machine alone.
 */
#include "platform/oauth/EndpointUrl.h"

#include <QHostAddress>
#include <QUrl>

namespace nuvro::oauth {

namespace {

bool isLoopback(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // QHostAddress parses literal addresses and does no lookup, so a name other than localhost
    // gives a null address and counts as remote.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

QString endpointUrlProblem(const QString& url) {
    // Strict mode rejects malformed addresses instead of repairing them.
    const QUrl parsed(url, QUrl::StrictMode);
    if (url.isEmpty() || !parsed.isValid() || parsed.host().isEmpty())
        return QStringLiteral("'%1' is not a web address").arg(url);
    const QString scheme = parsed.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return {};
    if (scheme == QLatin1String("http") && isLoopback(parsed.host()))
        return {};
    return QStringLiteral("'%1' is not an https:// address (only a server on this machine may use http://)")
        .arg(url);
}

} // namespace nuvro::oauth
