/*
 * Signs one login in interactively and stores the resulting tokens. authorizeLogin checks the
 * settings and picks one of two flows: deviceFlow prints a code and polls the token endpoint,
 * while browserFlow opens an address and waits for the redirect on a local listener. Both finish
 * in keep, which turns the token reply into a store entry and writes it under the login's lock.
 * Everything runs blocking on the calling thread, and each failure comes back as a message in the
 * result.
 */
#include "platform/oauth/Authorize.h"

#include "platform/oauth/EndpointUrl.h"
#include "platform/oauth/LoopbackRedirect.h"
#include "platform/oauth/Pkce.h"
#include "platform/oauth/TokenEndpoint.h"
#include "platform/oauth/TokenReply.h"

#include <QDateTime>
#include <QProcess>
#include <QUrl>
#include <chrono>
#include <thread>

namespace nuvro::oauth {

namespace {

AuthorizeResult fail(QString message) {
    return {false, std::move(message)};
}

// Shared start of the forms sent to the sign-in server. The secret is left out when none is
// configured, as public clients have none.
Form clientForm(const OAuthSettings& settings) {
    Form form{{QStringLiteral("client_id"), settings.clientId}};
    if (!settings.clientSecret.isEmpty())
        form.append({QStringLiteral("client_secret"), settings.clientSecret});
    return form;
}

EndpointOptions endpointOptions(const AuthorizeOptions& options) {
    EndpointOptions o;
    o.timeoutSeconds = options.timeoutSeconds;
    o.caFile = options.caFile;
    return o;
}

AuthorizeResult keep(const OAuthSettings& settings, TokenStore& store, const QString& login,
                     const QJsonObject& body) {
    // The empty second argument stands where AccessTokens::refresh passes the stored refresh
    // token: a first sign-in has no earlier token to hand over.
    const std::optional<TokenStore::Entry> entry =
        entryFromReply(body, QString(), QDateTime::currentSecsSinceEpoch());
    if (!entry)
        return fail(QStringLiteral("the sign-in server's answer holds no access token"));
    // The lock is taken only now, when the user has finished, so a sign-in that takes minutes does
    // not hold up token refreshes of the same login.
    const TokenStore::Lock lock = store.lock(settings.tokenUrl, login);
    if (!lock.held())
        return fail(lock.why());
    QString why;
    if (!store.write(settings.tokenUrl, login, *entry, &why))
        return fail(QStringLiteral("the sign-in of %1 could not be kept: %2").arg(login, why));
    // Still a success, since the access token is stored and usable. AccessTokens::refresh will
    // report NotSignedIn once that token runs short, which is why the user is told beforehand.
    if (entry->refreshToken.isEmpty())
        return {true, QStringLiteral(
                          "%1 is signed in, but the server gave no refresh token: sign in again once the "
                          "access token has expired")
                          .arg(login)};
    return {true, QStringLiteral("%1 is signed in.").arg(login)};
}

// --- Device code (RFC 8628)

int positive(const QJsonObject& body, const char* key, int fallback) {
    // Accepts the number as JSON number or as text, so 5 and "5" both give 5. Text that is no
    // number converts to 0, and zero, negative or missing values all end in the fallback, which
    // keeps the polling loop from running without a pause.
    const QJsonValue v = body.value(QLatin1String(key));
    const int n = v.isString() ? v.toString().toInt() : v.toInt(fallback);
    return n > 0 ? n : fallback;
}

AuthorizeResult deviceFlow(const OAuthSettings& settings, TokenStore& store, const QString& login,
                           QTextStream& out, const AuthorizeOptions& options) {
    Form start = clientForm(settings);
    if (!settings.scope.isEmpty())
        start.append({QStringLiteral("scope"), settings.scope});
    // This first request goes to the device authorization URL and yields the codes; the polling
    // below goes to the token URL.
    const EndpointReply started = postForm(settings.deviceAuthorizationUrl, start, endpointOptions(options));
    if (started.kind != EndpointReply::Kind::Ok)
        return fail(QStringLiteral("the sign-in could not be started: %1").arg(started.reason));
    const QJsonObject& b = started.body;
    const QString deviceCode = b.value(QLatin1String("device_code")).toString();
    const QString userCode = b.value(QLatin1String("user_code")).toString();
    // Some servers still use the draft's name.
    QString address = b.value(QLatin1String("verification_uri")).toString();
    if (address.isEmpty())
        address = b.value(QLatin1String("verification_url")).toString();
    const QString complete = b.value(QLatin1String("verification_uri_complete")).toString();
    // The complete address is optional, but these three are needed: the device code for polling,
    // the other two for the user.
    if (deviceCode.isEmpty() || userCode.isEmpty() || address.isEmpty())
        return fail(QStringLiteral("the sign-in server's answer lacks the code or the address"));
    // RFC 8628 sets 5 seconds as the interval when the server names none. The 900 seconds for a
    // missing lifetime are this code's own choice, so that the loop ends in any case.
    int interval = positive(b, "interval", 5);
    const int lifetime = positive(b, "expires_in", 900);

    out << QStringLiteral("To sign in %1, open %2 and enter the code %3").arg(login, address, userCode)
        << Qt::endl;
    if (!complete.isEmpty())
        out << QStringLiteral("  (or open %1, which carries the code)").arg(complete) << Qt::endl;

    using Clock = std::chrono::steady_clock;
    // A steady clock keeps the deadline right when the system time is changed while the user signs
    // in.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(lifetime);
    // The same form is sent on every poll, so it is built once before the loop.
    Form poll = clientForm(settings);
    poll.append(
        {QStringLiteral("grant_type"), QStringLiteral("urn:ietf:params:oauth:grant-type:device_code")});
    poll.append({QStringLiteral("device_code"), deviceCode});
    const QString expired =
        QStringLiteral("the code for %1 expired before the sign-in was finished").arg(login);
    for (;;) {
        // Sleeping comes first, since the user can't have entered the code yet. The deadline is
        // checked after the sleep, so no request is sent for a code that ran out meanwhile: with
        // interval 5 and lifetime 12, polls go out after about 5 and 10 seconds, and the third
        // round ends as expired.
        std::this_thread::sleep_for(std::chrono::seconds(interval));
        if (Clock::now() >= deadline)
            return fail(expired);
        const EndpointReply reply = postForm(settings.tokenUrl, poll, endpointOptions(options));
        switch (reply.kind) {
        case EndpointReply::Kind::Ok:
            return keep(settings, store, login, reply.body);
        case EndpointReply::Kind::OAuthError:
            // Not an error but the normal answer while the user is still busy. The continue
            // applies to the for loop, so the next round sleeps again.
            if (reply.error == QLatin1String("authorization_pending"))
                continue;
            if (reply.error == QLatin1String("slow_down")) {
                // The increase stays for all later polls: starting at 5 with the default step of
                // 5, two slow_down answers lead to 15 seconds.
                interval += options.slowDownSeconds;
                continue;
            }
            if (reply.error == QLatin1String("access_denied"))
                return fail(QStringLiteral("the sign-in of %1 was declined").arg(login));
            if (reply.error == QLatin1String("expired_token"))
                return fail(expired);
            return fail(reply.reason);
        // A single failed request ends the sign-in; there is no retry, and the user has to start
        // over with a new code.
        case EndpointReply::Kind::Unreachable:
        case EndpointReply::Kind::Failed:
            return fail(reply.reason);
        }
    }
}

// --- Authorization code with PKCE and a loopback redirect (RFC 7636, RFC 8252)

QString withQuery(const QString& base, const Form& parameters) {
    // Names and values are percent-encoded one by one, so a value can't break out into further
    // parameters: "a b&c" becomes "a%20b%26c". The result is plain ASCII, which makes fromLatin1
    // lossless.
    QByteArray query;
    for (const auto& [key, value] : parameters) {
        if (!query.isEmpty())
            query += '&';
        query += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    // A configured address may already carry a query, as in "/auth?x=1"; the parameters then
    // follow with '&' instead of a second '?'.
    const QChar joiner = base.contains(u'?') ? u'&' : u'?';
    return base + joiner + QString::fromLatin1(query);
}

AuthorizeResult browserFlow(const OAuthSettings& settings, TokenStore& store, const QString& login,
                            QTextStream& out, const AuthorizeOptions& options) {
    // This address goes to the browser and not through postForm, so it is checked here, before a
    // port is opened or anything is printed.
    if (const QString problem = endpointUrlProblem(settings.authorizationUrl); !problem.isEmpty())
        return fail(problem);
    // The listener must be up before the address is built, because redirect.uri() contains the
    // port the system assigns. It stays open until this function returns, so an answer that
    // arrives before await is called waits in the queue.
    LoopbackRedirect redirect;
    if (!redirect.listen())
        return fail(QStringLiteral("no port on 127.0.0.1 could be opened for the browser's answer: %1")
                        .arg(redirect.errorText()));
    // Only the challenge travels through the browser. The verifier stays in this process until the
    // exchange below, where it proves that both requests come from the same client.
    const Pkce pkce = Pkce::generate();
    // A fresh random value for each sign-in; await compares it with the one in the redirect to
    // tell this sign-in's answer from others.
    const QString state = randomToken(16);
    Form parameters{{QStringLiteral("response_type"), QStringLiteral("code")},
                    {QStringLiteral("client_id"), settings.clientId},
                    {QStringLiteral("redirect_uri"), redirect.uri()},
                    {QStringLiteral("state"), state},
                    {QStringLiteral("code_challenge"), pkce.challenge},
                    {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
                    {QStringLiteral("login_hint"), login}};
    if (!settings.scope.isEmpty())
        parameters.append({QStringLiteral("scope"), settings.scope});
    // Provider extras come last and are appended, so they add to the parameters above and do not
    // replace them.
    parameters.append(settings.extraAuthorizationParameters);
    const QString address = withQuery(settings.authorizationUrl, parameters);

    out << QStringLiteral("To sign in %1, open this address in a browser:").arg(login) << Qt::endl
        << address << Qt::endl;
    // No shell: the address is one argument, whatever it holds.
    if (!QProcess::startDetached(options.opener, {address}))
        out << QStringLiteral("(%1 could not be started; open the address yourself)").arg(options.opener)
            << Qt::endl;

    const LoopbackRedirect::Answer answer = redirect.await(state, options.browserTimeoutSeconds);
    switch (answer.kind) {
    case LoopbackRedirect::Answer::Kind::Code:
        break;
    case LoopbackRedirect::Answer::Kind::TimedOut:
        return fail(QStringLiteral("no answer came from the browser within %1 seconds; %2 is not signed in")
                        .arg(options.browserTimeoutSeconds)
                        .arg(login));
    case LoopbackRedirect::Answer::Kind::WrongState:
        return fail(
            QStringLiteral("the browser's answer does not belong to this sign-in (its state differs); %1 "
                           "is not signed in")
                .arg(login));
    case LoopbackRedirect::Answer::Kind::Refused:
        return fail(QStringLiteral("the sign-in of %1 was declined (%2)").arg(login, answer.error));
    }

    // The code is not a token yet. It is exchanged directly with the token endpoint, so the tokens
    // themselves never pass through the browser.
    Form exchange = clientForm(settings);
    exchange.append({QStringLiteral("grant_type"), QStringLiteral("authorization_code")});
    exchange.append({QStringLiteral("code"), answer.code});
    // OAuth requires the same redirect_uri as in the authorization request; the listener is still
    // open, so uri() gives the same port again.
    exchange.append({QStringLiteral("redirect_uri"), redirect.uri()});
    exchange.append({QStringLiteral("code_verifier"), pkce.verifier});
    const EndpointReply reply = postForm(settings.tokenUrl, exchange, endpointOptions(options));
    if (reply.kind != EndpointReply::Kind::Ok)
        return fail(reply.reason);
    return keep(settings, store, login, reply.body);
}

} // namespace

AuthorizeResult authorizeLogin(const OAuthSettings& settings, TokenStore& store, const QString& login,
                               QTextStream& out, const AuthorizeOptions& options) {
    // Tokens stored here would never be read, as AccessTokens turns to the command before it looks
    // at the store.
    if (!settings.tokenCommand.isEmpty())
        return fail(
            QStringLiteral("[OAuth2] TokenCommand is set: its command provides the tokens, so there is no "
                           "sign-in here"));
    if (settings.tokenUrl.isEmpty())
        return fail(QStringLiteral("[OAuth2] names no TokenUrl (nor a Provider)"));
    if (settings.clientId.isEmpty())
        return fail(QStringLiteral("[OAuth2] names no ClientId"));
    // The device code wins when both URLs are set. With the google preset and no device URL of its
    // own in the file, the browser flow is used.
    if (!settings.deviceAuthorizationUrl.isEmpty())
        return deviceFlow(settings, store, login, out, options);
    if (!settings.authorizationUrl.isEmpty())
        return browserFlow(settings, store, login, out, options);
    return fail(QStringLiteral("[OAuth2] names neither DeviceAuthorizationUrl nor AuthorizationUrl"));
}

} // namespace nuvro::oauth
