#pragma once

#include "platform/dataaccess/Settings.h"
#include "platform/mail/MailManager.h"
#include "platform/mail/MailMessage.h"

#include <QString>
#include <functional>
#include <memory>

namespace nuvro::oauth {
class AccessTokens;
class TokenStore;
struct OAuthSettings;
} // namespace nuvro::oauth

namespace nuvro::mail {

// How signing in with a token at one server ended.
struct SignInOutcome {
    bool ok = false;
    QString reason;           // why not, in one line for the user and the log; never a token
    bool signInAgain = false; // the remedy is a new sign-in with --authorize
};

// The mail hosts that sign in with an OAuth 2.0 access token instead of the account's password, as
// the office's settings name them, and the tokens of their logins. A token the server refuses
// although it is not yet expired (revoked, or ended early by the provider) is renewed once and
// tried once more; only then is the login refused.
class TokenSignIn {
public:
    // Throws nuvro::Error when the settings' OAuth 2.0 section cannot be used.
    explicit TokenSignIn(const data::Settings& settings);
    ~TokenSignIn();
    TokenSignIn(const TokenSignIn&) = delete;
    TokenSignIn& operator=(const TokenSignIn&) = delete;

    // Whether the server named as the account names it ("host" or "host:port") takes a token.
    bool covers(const QString& server) const;

    // Logs mailman (its incoming host and user already set) in at the incoming server: with
    // login's token where the host takes one (the password is then never given to it), else
    // with the password.
    SignInOutcome signInPop(mailcore::MailManager& mailman, const QString& host, const QString& login,
                            const QString& password);
    // Sends message through the outgoing server of mailman with login's token.
    SignInOutcome send(mailcore::MailManager& mailman, const mailcore::MailMessage& message,
                       const QString& login);

private:
    // The token for login, a new one when renew is set; the outcome says why there is none.
    SignInOutcome token(const QString& login, bool renew, QString* token);
    // Runs attempt (true: it went through) with login's token, and once more with a renewed one
    // when the server refused the first.
    SignInOutcome withToken(mailcore::MailManager& mailman, const QString& login,
                            const std::function<bool(const QString& accessToken)>& attempt);

    std::unique_ptr<oauth::OAuthSettings> m_settings;
    std::unique_ptr<oauth::TokenStore> m_store;
    std::unique_ptr<oauth::AccessTokens> m_tokens;
};

// The line added to a refused sign-in that tells the user how to sign in again.
QString signInAgainLine(const QString& officeUser);

} // namespace nuvro::mail
