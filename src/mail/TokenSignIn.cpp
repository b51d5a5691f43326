/*
 * Signs in at mail servers with an access token where the settings name the host, and with the
 * password at other incoming hosts. signInPop() and send() each wrap their server call in a lambda
 * and pass it to withToken(), which fetches a token, runs the lambda and decides on a second try.
 * The outcome carries the error text and whether a new sign-in would help.
 */
#include "mail/TokenSignIn.h"

#include "platform/oauth/AccessTokens.h"
#include "platform/oauth/OAuthSettings.h"
#include "platform/oauth/TokenStore.h"

namespace nuvro::mail {

// m_tokens is built from the objects behind m_settings and m_store, so both must be declared
// before it: they are then built first and destroyed last.
TokenSignIn::TokenSignIn(const data::Settings& settings)
    : m_settings(std::make_unique<oauth::OAuthSettings>(oauth::OAuthSettings::load(settings.iniPath))),
      m_store(std::make_unique<oauth::TokenStore>()),
      m_tokens(std::make_unique<oauth::AccessTokens>(*m_settings, *m_store, settings.mailTimeoutSeconds,
                                                     settings.mailCAFile)) {}

// Defined here because the header only forward-declares the types that the unique_ptrs delete.
TokenSignIn::~TokenSignIn() = default;

bool TokenSignIn::covers(const QString& server) const {
    return !server.isEmpty() && m_settings->signsInWithToken(server);
}

SignInOutcome TokenSignIn::token(const QString& login, bool renew, QString* token) {
    const oauth::TokenResult result = renew ? m_tokens->renew(login) : m_tokens->obtain(login);
    if (result.status == oauth::TokenResult::Status::Ok) {
        *token = result.token;
        return {true, {}, false};
    }
    // No sign-in stored, or the provider no longer honours it: only a new sign-in helps. A
    // token endpoint that does not answer is a server that does not answer.
    const bool again =
        m_settings->tokenCommand.isEmpty() && (result.status == oauth::TokenResult::Status::NotSignedIn ||
                                               result.status == oauth::TokenResult::Status::Refused);
    // With a tokenCommand set, signInAgain stays false whatever the status.
    return {false, QStringLiteral("The sign-in of %1 failed: %2").arg(login, result.reason), again};
}

SignInOutcome TokenSignIn::withToken(mailcore::MailManager& mailman, const QString& login,
                                     const std::function<bool(const QString&)>& attempt) {
    // The first pass takes the token obtain() gives, the second forces a renewal.
    for (const bool renew : {false, true}) {
        QString accessToken;
        SignInOutcome outcome = token(login, renew, &accessToken);
        // Without a token the attempt is not run, and the outcome already holds the reason.
        if (!outcome.ok || attempt(accessToken)) {
            return outcome;
        }
        // A new token only helps against a refused login; other failures end the loop at once.
        if (!mailman.LastLoginRefused()) {
            break;
        }
    }
    // Reached after a failed attempt, so the reason comes from the mail server, not from the token
    // step.
    return {false, mailman.LastErrorText(), mailman.LastLoginRefused() && m_settings->tokenCommand.isEmpty()};
}

SignInOutcome TokenSignIn::signInPop(mailcore::MailManager& mailman, const QString& host,
                                     const QString& login, const QString& password) {
    if (!covers(host)) {
        mailman.SetPopPassword(password);
        const bool ok = mailman.VerifyPopLogin() == 1;
        return {ok, ok ? QString() : mailman.LastErrorText(), false};
    }
    // Clears a password mailman may still hold from earlier use.
    mailman.SetPopPassword({});
    return withToken(mailman, login, [&mailman](const QString& accessToken) {
        mailman.SetPopAccessToken(accessToken);
        return mailman.VerifyPopLogin() == 1;
    });
}

SignInOutcome TokenSignIn::send(mailcore::MailManager& mailman, const mailcore::MailMessage& message,
                                const QString& login) {
    mailman.SetSmtpPassword({});
    return withToken(mailman, login, [&mailman, &message](const QString& accessToken) {
        mailman.SetSmtpAccessToken(accessToken);
        return mailman.SendEmail(message) == 1;
    });
}

QString signInAgainLine(const QString& officeUser) {
    return QStringLiteral("להתחברות מחדש לשרת הדואר יש להריץ: NuvroAlerts --authorize %1").arg(officeUser);
}

} // namespace nuvro::mail
