/*
 * Sends one form to a sign-in server and sorts whatever happens into the four kinds of
 * EndpointReply. postForm checks the URL, encodes the form and runs a blocking libcurl transfer,
 * during which collect gathers the answer. If the transfer itself fails, transportFailure words
 * the reason; otherwise the HTTP status and the JSON body decide. A reply starts as Failed, so a
 * return that sets just a reason reports that kind.
 */
#include "platform/oauth/TokenEndpoint.h"

#include "platform/oauth/EndpointUrl.h"

#include <QFile>
#include <QJsonDocument>
#include <QUrl>
#include <curl/curl.h>
#include <mutex>

namespace nuvro::oauth {

namespace {

constexpr qsizetype kMaxReply = 1 << 20; // a token reply is a few kilobytes

// Concurrent first callers wait in call_once until the setup is done, so no handle is made before
// it.
void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl hands over the body piece by piece. Returning less than it gave makes it abort the
// transfer, which transportFailure then reports as Failed. With 1,048,000 bytes held, a piece of
// 1,000 would pass the limit of 1,048,576 and is refused whole.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* into) {
    auto* body = static_cast<QByteArray*>(into);
    const std::size_t n = size * count;
    if (body->size() + static_cast<qsizetype>(n) > kMaxReply)
        return 0;
    body->append(data, static_cast<qsizetype>(n));
    return n;
}

// Keys and values are escaped apart from the separators, so a value "a&b=c" travels as "a%26b%3Dc"
// and cannot start another field.
QByteArray encode(const Form& form) {
    QByteArray body;
    for (const auto& [key, value] : form) {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

// The first line of a server's text, short enough for a log line.
QString oneLine(const QString& text) {
    QString line = text.section(u'\n', 0, 0).trimmed();
    // A cut line has 203 characters: the first 200 and the dots.
    if (line.size() > 200)
        line = line.left(200) + QStringLiteral("...");
    return line;
}

EndpointReply transportFailure(CURLcode code, const char* detail, const QString& host) {
    const QString more =
        detail[0] != '\0' ? QString::fromUtf8(detail) : QString::fromUtf8(curl_easy_strerror(code));
    EndpointReply r;
    switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        // The certificate is checked during the TLS handshake, before the HTTP request, so the
        // form has not left yet.
        r.kind = EndpointReply::Kind::Unreachable;
        r.reason =
            QStringLiteral("the certificate of the sign-in server %1 could not be verified (%2); nothing "
                           "was sent")
                .arg(host, more);
        return r;
    case CURLE_OPERATION_TIMEDOUT:
        r.kind = EndpointReply::Kind::Unreachable;
        r.reason = QStringLiteral("the sign-in server %1 did not answer in time").arg(host);
        return r;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        // Some of these, such as an empty or broken-off answer, come after the form went out:
        // Unreachable does not prove that the server never handled it.
        r.kind = EndpointReply::Kind::Unreachable;
        r.reason = QStringLiteral("the sign-in server %1 cannot be reached (%2)").arg(host, more);
        return r;
    default:
        r.kind = EndpointReply::Kind::Failed;
        r.reason = QStringLiteral("the request to the sign-in server %1 failed (%2)").arg(host, more);
        return r;
    }
}

} // namespace

EndpointReply postForm(const QString& url, const Form& form, const EndpointOptions& options) {
    EndpointReply reply;
    if (const QString problem = endpointUrlProblem(url); !problem.isEmpty()) {
        reply.reason = problem;
        return reply;
    }
    const QString host = QUrl(url).host();
    globalInit();
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        reply.reason = QStringLiteral("no HTTP client could be made");
        return reply;
    }
    // libcurl fills errorBuffer and received and reads body in place while it runs, so all three
    // must outlive curl_easy_perform. An errorBuffer still empty afterwards makes transportFailure
    // use the general text for the code.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    QByteArray received;
    const QByteArray urlBytes = url.toUtf8();
    const QByteArray body = encode(form);
    const QByteArray caFile = QFile::encodeName(options.caFile);
    curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
    curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its timeouts, which would disturb a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 demands that the certificate names the host of the URL; the option above checks who issued
    // it.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caFile.isEmpty()) {
        // The system's CA folder stays in use; the file adds to it.
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    }
    // A redirect comes back as an ordinary 3xx answer, so the form with its secrets is not carried
    // on to another address.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // libcurl takes 0 as no limit at all, so a setting of 0 or less becomes one second.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(qMax(1, options.timeoutSeconds)));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // This option also turns the request into a POST and sets the form content type.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // libcurl keeps a pointer to the header list, not a copy, so it is freed after the transfer.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);

    if (code != CURLE_OK)
        return transportFailure(code, errorBuffer, host);
    const QJsonDocument json = QJsonDocument::fromJson(received);
    // Tested before the JSON check: a server's error page is often HTML and would otherwise count
    // as Failed instead of Unreachable.
    if (status >= 500) {
        reply.kind = EndpointReply::Kind::Unreachable;
        reply.reason = QStringLiteral("the sign-in server %1 answered with an error of its own (HTTP %2)")
                           .arg(host)
                           .arg(status);
        return reply;
    }
    if (!json.isObject()) {
        reply.reason = QStringLiteral("the sign-in server %1 gave an answer that is not JSON (HTTP %2)")
                           .arg(host)
                           .arg(status);
        return reply;
    }
    reply.body = json.object();
    // From here the body is an object: status 200 gives Ok, 400 with "error" set gives OAuthError,
    // and 400 without it stays Failed.
    if (status >= 200 && status < 300) {
        reply.kind = EndpointReply::Kind::Ok;
        return reply;
    }
    reply.error = reply.body.value(QLatin1String("error")).toString();
    if (reply.error.isEmpty()) {
        reply.reason =
            QStringLiteral("the sign-in server %1 refused the request (HTTP %2)").arg(host).arg(status);
        return reply;
    }
    reply.kind = EndpointReply::Kind::OAuthError;
    const QString description = oneLine(reply.body.value(QLatin1String("error_description")).toString());
    // The texts go in by one arg call, so a "%1" inside the server's words is not taken for a
    // place to fill.
    reply.reason =
        description.isEmpty()
            ? QStringLiteral("the sign-in server %1 refused: %2").arg(host, reply.error)
            : QStringLiteral("the sign-in server %1 refused: %2 (%3)").arg(host, reply.error, description);
    return reply;
}

} // namespace nuvro::oauth
