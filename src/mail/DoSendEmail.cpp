#include "mail/DoSendEmail.h"

#include "common/ActivityLog.h"
#include "common/CloseRecordset.h"
#include "common/ErrorReport.h"
#include "common/Globals.h"
#include "common/MessageBox.h"
#include "mail/AccountQueries.h"
#include "mail/FieldText.h"
#include "mail/MailSettings.h"
#include "mail/NumberedError.h"
#include "mail/TokenSignIn.h"
#include "mail/WindowThread.h"
#include "platform/dataaccess/NuvroJumper.h"
#include "platform/error/Error.h"
#include "platform/mail/MailManager.h"

#include <memory>
#include <optional>

namespace nuvro::mail {

namespace {

data::NuvroJumper& jumper(data::NuvroJumper* db) {
    if (db == nullptr) {
        throw Error(errnum::ObjectRequired, QStringLiteral("NuvroAlerts"), QStringLiteral("Object required"));
    }
    return *db;
}

// A message box, shown on the window thread; the work waits until it is closed.
void showBox(const QString& text, MessageIcon icon) {
    onWindowThread([&text, icon] { showMessageBox(text, icon); });
}

// The port text as a 32-bit whole number, as the account stores it ("587", " 25 ").
qint32 portNumber(const QString& text) {
    bool ok = false;
    const qint32 port = text.trimmed().toInt(&ok);
    if (!ok) {
        throw Error(errnum::TypeMismatch, QStringLiteral("NuvroAlerts"), QStringLiteral("Type mismatch"));
    }
    return port;
}

mailcore::MailMessage buildMessage(const SendRequest& request, const QString& senderAddress) {
    mailcore::MailMessage message;
    message.SetCharset(QStringLiteral("windows-1255"));
    for (const QString& address : recipientAddresses(request.sTo)) {
        message.AddTo(QString(), address); // a refused address is left out; the send goes ahead
    }
    message.SetFrom(senderAddress);
    message.SetSubject(request.sSubject);
    if (request.bUseHtmlBody) {
        message.SetHtmlBody(request.sBody);
    } else {
        message.SetBody(request.sBody);
    }
    if (request.bRequestReciept) {
        message.SetReadReceipt(true);
    }
    for (const QString& path : attachmentPaths(request.sFile)) {
        message.AddFileAttachment(path); // a file that cannot be read is left out, as the office expects
    }
    return message;
}

// The outgoing account as the mail manager takes it, read from the first row of the account query.
struct SendAccount {
    QString server;
    QString login;
    QString password;
    QString portText;
    QString sslText;
    QString senderAddress;
    bool withToken = false; // the outgoing server signs in with an OAuth 2.0 token
};

// gUserName's first account with an outgoing server; none when there is no such row.
std::optional<SendAccount> readAccount(data::NuvroJumper& db, TokenSignIn& tokens) {
    std::unique_ptr<data::Recordset> rs =
        db.ExecuteForEdit(sendAccountQuery(globals().gUserName, db.bSettings().dialect));
    if (rs->Eof()) {
        CloseRecordset(rs);
        return std::nullopt;
    }
    SendAccount account;
    account.server = fieldText(*rs, QStringLiteral("EmailOG"));
    account.withToken = tokens.covers(account.server);
    // A host that signs in with a token never gets the password, nor needs one.
    account.password = account.withToken ? QString() : fieldText(*rs, QStringLiteral("EmailPws"));
    if ((account.withToken || !account.password.isEmpty()) && !account.server.isEmpty()) {
        account.login = fieldText(*rs, QStringLiteral("EmailLogin"));
        account.portText = fieldText(*rs, QStringLiteral("OGPort"));
        account.sslText = fieldText(*rs, QStringLiteral("OGSSL"));
        account.senderAddress = fieldText(*rs, QStringLiteral("EmailAddress"));
    }
    CloseRecordset(rs);
    return account;
}

// The warning for an account that cannot send, or an empty text.
QString accountWarning(const SendAccount& account) {
    if (account.password.isEmpty() && !account.withToken) {
        return texts::kNoPassword;
    }
    if (account.server.isEmpty()) {
        return texts::kNoServer;
    }
    return {};
}

void configure(mailcore::MailManager& mailman, const SendAccount& account, const data::Settings& settings) {
    mailman.SetSmtpHost(account.server);
    mailman.SetSmtpUsername(account.login);
    mailman.SetSmtpPassword(account.password);
    mailman.SetPopUsername(account.login);
    mailman.SetPopPassword(account.password);
    applyMailSettings(mailman, settings);
    const QString portText = account.portText.isEmpty() ? QStringLiteral("0") : account.portText;
    const QString sslText = account.sslText.isEmpty() ? QStringLiteral("0") : account.sslText;
    if (sslText != QLatin1String("0")) {
        mailman.SetSmtpSsl(true);
        mailman.SetStartTls(false);
    }
    if (portText != QLatin1String("0")) {
        mailman.SetSmtpPort(portNumber(portText));
    }
}

void showWindow(MailWindowHooks& window) {
    window.progress().reset(100);
    window.progressChanged();
    window.letEventsRun();
    window.showWindow();
    window.letEventsRun();
    window.repaint();
}

void send(mailcore::MailManager& mailman, const mailcore::MailMessage& message, MailWindowHooks& window,
          const SendAccount& account, TokenSignIn& tokens) {
    mailman.OnSendPercentDone([&window](qint32 percent, qint32&) {
        try {
            window.percentDone(percent);
        } catch (...) {
            // The bar only shows progress; the send goes on.
        }
    });
    if (!account.withToken) {
        if (mailman.SendEmail(message) == 0) {
            showBox(mailman.LastErrorText(), MessageIcon::None);
        }
        return;
    }
    const SignInOutcome sent = tokens.send(mailman, message, account.login);
    if (sent.ok) {
        return;
    }
    try {
        WriteLog(QStringLiteral("SendEmails: ") + QString(sent.reason).replace(u'\n', u' '));
    } catch (...) {
        // The user is told below either way.
    }
    showBox(sent.signInAgain ? sent.reason + QLatin1Char('\n') + signInAgainLine(globals().gUserName)
                             : sent.reason,
            MessageIcon::None);
}

// Everything up to the unload: the account, the warnings, the message and the send. The routine
// has no statement numbers: its errors are reported with none.
void sendFromAccount(MailWindowHooks& window, const SendRequest& request, data::NuvroJumper* connection) {
    data::NuvroJumper& db = jumper(connection);
    TokenSignIn tokens(db.bSettings());
    const std::optional<SendAccount> account = readAccount(db, tokens);
    if (!account) {
        return;
    }
    const QString warning = accountWarning(*account);
    if (!warning.isEmpty()) {
        showBox(warning, MessageIcon::Warning);
        return;
    }
    mailcore::MailManager mailman;
    configure(mailman, *account, db.bSettings());
    showWindow(window);
    send(mailman, buildMessage(request, account->senderAddress), window, *account, tokens);
}

} // namespace

void DoSendEmail(MailWindowHooks& window, const SendRequest& request, data::NuvroJumper* db) {
    window.setStarted();
    try {
        sendFromAccount(window, request, db);
    } catch (...) {
        ErrorInfo err = errorAt(std::current_exception(), 0);
        onWindowThread([&err] { ShowErrorReport(err, texts::kSendErrorPlace); });
    }
    window.unload();
}

} // namespace nuvro::mail
