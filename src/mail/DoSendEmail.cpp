#include "mail/DoSendEmail.h"

#include "mail/AccountQueries.h"
#include "mail/FieldText.h"
#include "mail/MailSettings.h"
#include "mail/NumberedError.h"
#include "platform/common/Error.h"
#include "platform/mail/MailManager.h"
#include "startup/CloseRecordset.h"
#include "startup/ErrorReport.h"
#include "startup/Globals.h"
#include "startup/MessageBox.h"

#include <memory>

namespace nuvro::mail {

namespace {

data::NuvroJumper& jumper() {
    if (!globals().gJumper) {
        throw Error(errnum::ObjectRequired, QStringLiteral("NuvroAlerts"), QStringLiteral("Object required"));
    }
    return *globals().gJumper;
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

// Everything up to the unload: the account, the warnings, the message and the send.
void sendFromAccount(MailWindowHooks& window, const SendRequest& request) {
    data::NuvroJumper& db = jumper();
    std::unique_ptr<data::Recordset> rs =
        db.ExecuteForEdit(sendAccountQuery(globals().gUserName, db.bSettings().dialect));
    if (rs->Eof()) {
        CloseRecordset(rs);
        return;
    }

    auto mailman = std::make_unique<mailcore::MailManager>();
    const QString password = fieldText(*rs, QStringLiteral("EmailPws"));
    const QString server = fieldText(*rs, QStringLiteral("EmailOG"));
    if (password.isEmpty() || server.isEmpty()) {
        CloseRecordset(rs);
        showMessageBox(password.isEmpty() ? texts::kNoPassword : texts::kNoServer, MessageIcon::Warning);
        return;
    }

    const QString login = fieldText(*rs, QStringLiteral("EmailLogin"));
    mailman->SetSmtpHost(server);
    mailman->SetSmtpUsername(login);
    mailman->SetSmtpPassword(password);
    mailman->SetPopUsername(login);
    mailman->SetPopPassword(password);
    applyMailSettings(*mailman, db.bSettings());

    QString portText = fieldText(*rs, QStringLiteral("OGPort"));
    QString sslText = fieldText(*rs, QStringLiteral("OGSSL"));
    if (portText.isEmpty()) {
        portText = QStringLiteral("0");
    }
    if (sslText.isEmpty()) {
        sslText = QStringLiteral("0");
    }
    if (sslText != QLatin1String("0")) {
        mailman->SetSmtpSsl(true);
        mailman->SetStartTls(false);
    }
    if (portText != QLatin1String("0")) {
        mailman->SetSmtpPort(portNumber(portText));
    }

    const QString senderAddress = fieldText(*rs, QStringLiteral("EmailAddress"));
    CloseRecordset(rs);

    window.progress().reset(100);
    window.progressChanged();
    window.letEventsRun();
    window.showWindow();
    window.letEventsRun();
    window.repaint();

    const mailcore::MailMessage message = buildMessage(request, senderAddress);
    mailman->OnSendPercentDone([&window](qint32 percent, qint32&) {
        try {
            window.percentDone(percent);
        } catch (...) {
            // The bar only shows progress; the send goes on.
        }
    });
    if (mailman->SendEmail(message) == 0) {
        showMessageBox(mailman->LastErrorText(), MessageIcon::None);
    }
}

} // namespace

void DoSendEmail(MailWindowHooks& window, const SendRequest& request) {
    window.setStarted();
    try {
        sendFromAccount(window, request);
    } catch (...) {
        ErrorInfo err = errorAt(std::current_exception(), 0);
        ShowErrorReport(err, texts::kSendErrorPlace);
    }
    window.unload();
}

} // namespace nuvro::mail
