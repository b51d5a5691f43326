/*
 * Runs the command-line sign-in as a chain of checks, where the first one that fails prints its
 * reason and sets the exit status. The database connection comes first because the settings path,
 * the SQL dialect and the account rows are all reached through it. The account rows are then
 * reduced to a list of distinct logins, and these are authorized in turn against one shared token
 * store. A login that is refused does not stop the ones after it.
 */
#include "mail/AuthorizeUser.h"

#include "mail/AccountQueries.h"
#include "mail/FieldText.h"
#include "platform/dataaccess/NuvroJumper.h"
#include "platform/error/Error.h"
#include "platform/oauth/Authorize.h"
#include "platform/oauth/OAuthSettings.h"
#include "platform/oauth/TokenStore.h"

#include <QStringList>
#include <QTextStream>
#include <cstdio>

namespace nuvro::mail {

namespace {

// The exit statuses, as the program's other failures use them.
constexpr int kSignedIn = 0;
constexpr int kNotSignedIn = 1;
constexpr int kNoDatabase = 4;

// The logins of officeUser's accounts on a host that signs in with a token, each once.
QStringList tokenLogins(data::NuvroJumper& db, const oauth::OAuthSettings& settings,
                        const QString& officeUser) {
    QStringList logins;
    const auto accounts = db.ExecuteNonQuery(downloadAccountQuery(officeUser, db.bSettings().dialect));
    for (; !accounts->Eof(); accounts->MoveNext()) {
        const QString login = fieldText(*accounts, QStringLiteral("EmailLogin"));
        // One matching host is enough, incoming or outgoing, because both servers of a row use the
        // same EmailLogin.
        const bool withToken = settings.signsInWithToken(fieldText(*accounts, QStringLiteral("EmailPOP3"))) ||
                               settings.signsInWithToken(fieldText(*accounts, QStringLiteral("EmailOG")));
        // Two account rows with the same login give one entry, so the user is not asked to sign in
        // twice for it.
        if (withToken && !login.isEmpty() && !logins.contains(login)) {
            logins.append(login);
        }
    }
    accounts->Close();
    return logins;
}

} // namespace

int AuthorizeUser(const QString& officeUser) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    const auto failed = [&err](int status, const QString& why) {
        err << "NuvroAlerts: " << why << Qt::endl;
        return status;
    };
    data::NuvroJumper db;
    db.Init(true);
    // Tested ahead of the try block, so a failed connection ends with 4 and not with the 1 that
    // the catch below returns.
    if (db.SilentDataConnectError()) {
        return failed(kNoDatabase, QStringLiteral("the office database cannot be reached."));
    }
    try {
        const oauth::OAuthSettings settings = oauth::OAuthSettings::load(db.bSettings().iniPath);
        if (settings.hosts.isEmpty()) {
            return failed(kNotSignedIn,
                          QStringLiteral("the settings name no mail host that signs in with OAuth 2.0 "
                                         "([OAuth2] Hosts)."));
        }
        const QStringList logins = tokenLogins(db, settings, officeUser);
        if (logins.isEmpty()) {
            return failed(kNotSignedIn,
                          QStringLiteral("no mail account of %1 is on a host that [OAuth2] Hosts names.")
                              .arg(officeUser));
        }
        // Placed after the host and login checks, so a user without a matching account still gets
        // status 1 even when a command supplies the tokens.
        if (!settings.tokenCommand.isEmpty()) {
            out << "Tokens come from [OAuth2] TokenCommand; there is nothing to sign in here." << Qt::endl;
            return kSignedIn;
        }
        oauth::TokenStore store;
        int status = kSignedIn;
        for (const QString& login : logins) {
            out << "Signing in " << login << " ..." << Qt::endl;
            oauth::AuthorizeOptions options;
            options.timeoutSeconds = db.bSettings().mailTimeoutSeconds;
            options.caFile = db.bSettings().mailCAFile;
            const oauth::AuthorizeResult result = oauth::authorizeLogin(settings, store, login, out, options);
            if (result.ok) {
                out << "Signed in: " << login << Qt::endl;
            } else {
                // The status is not set back by a later success: if the second of three logins
                // fails, the third is still tried and the result is 1.
                status = failed(kNotSignedIn,
                                QStringLiteral("%1 is not signed in: %2").arg(login, result.message));
            }
        }
        return status;
    } catch (const Error& e) {
        // An Error thrown inside the loop lands here, so the remaining logins are not tried.
        return failed(kNotSignedIn, e.description());
    }
}

} // namespace nuvro::mail
