#include "mail/DoGetEmails.h"

#include "mail/AccountQueries.h"
#include "mail/FieldText.h"
#include "mail/LoginFailureAlert.h"
#include "mail/MailSettings.h"
#include "mail/NumberedError.h"
#include "mail/StoredMessage.h"
#include "platform/common/Error.h"
#include "platform/mail/MailManager.h"
#include "startup/CloseRecordset.h"
#include "startup/ErrorReport.h"
#include "startup/Globals.h"

#include <QDir>
#include <memory>
#include <optional>

namespace nuvro::mail {

namespace {

const QString kSource = QStringLiteral("NuvroAlerts");

[[noreturn]] void objectRequired() {
    throw Error(errnum::ObjectRequired, kSource, QStringLiteral("Object required"));
}

data::NuvroJumper& jumper() {
    if (!globals().gJumper) {
        objectRequired();
    }
    return *globals().gJumper;
}

mailcore::MailManager& live(const std::unique_ptr<mailcore::MailManager>& mailman) {
    if (!mailman) {
        objectRequired();
    }
    return *mailman;
}

qint32 toInt32(const QVariant& value) {
    bool ok = false;
    const qint32 number = value.toInt(&ok);
    if (!ok) {
        throw Error(errnum::TypeMismatch, kSource, QStringLiteral("Type mismatch"));
    }
    return number;
}

void download(MailWindowHooks& window) {
    int line = 0;
    std::unique_ptr<data::Recordset> accounts;
    std::unique_ptr<data::Recordset> messages;
    std::unique_ptr<mailcore::MailManager> mailman;
    std::optional<mailcore::MailBundle> bundle;
    // The rows of one account's messages are one batch, durable at once before any is deleted.
    std::unique_ptr<data::WriteBatch> batch;
    try {
        line = 100;
        window.setStarted();
        line = 106;
        const QString accountQuery = downloadAccountQuery(globals().gUserName, jumper().bSettings().dialect);
        line = 108;
        accounts = jumper().ExecuteNonQuery(accountQuery);
        line = 110;
        if (accounts->Eof()) {
            line = 232;
            CloseRecordset(accounts);
            line = 238;
            window.unload();
            return;
        }
        line = 112;
        mailman = std::make_unique<mailcore::MailManager>();
        applyMailSettings(*mailman, jumper().bSettings());
        mailman->OnReadPercentDone([&window](qint32 percent, qint32&) {
            try {
                window.percentDone(percent);
            } catch (...) {
                // The bar only shows progress; the download goes on.
            }
        });

        for (;;) {
            line = 116;
            if (accounts->Eof()) {
                break;
            }
            if (!fieldText(*accounts, QStringLiteral("EmailPOP3")).isEmpty()) {
                line = 118;
                live(mailman).SetPopHost(fieldText(*accounts, QStringLiteral("EmailPOP3")));
                line = 120;
                live(mailman).SetPopUsername(fieldText(*accounts, QStringLiteral("EmailLogin")));
                line = 122;
                live(mailman).SetPopPassword(fieldText(*accounts, QStringLiteral("EmailPws")));
                line = 124;
                if (live(mailman).VerifyPopLogin() != 1) {
                    CloseRecordset(accounts);
                    line = 228;
                    window.unload();
                    line = 230;
                    showLoginFailureAlert();
                    return;
                }
                line = 126;
                qint16 count = toInt16(live(mailman).GetMailboxCount());
                line = 128;
                if (count == -1) {
                    line = 130;
                    ErrorInfo noError; // nothing was raised: the report carries the component's text
                    ShowErrorReport(noError, mailman->LastErrorText());
                    line = 132;
                    mailman.reset();
                }
                line = 134;
                if (count > 0) {
                    line = 136;
                    window.letEventsRun();
                    line = 138;
                    window.showWindow();
                    line = 140;
                    window.letEventsRun();
                    line = 142;
                    window.repaint();
                    line = 144;
                    window.letEventsRun();
                    line = 146;
                    window.progress().reset(200);
                    window.progressChanged();
                    line = 152;
                    bundle = live(mailman).FetchAll();
                    line = 154;
                    bundle->SortByDate(1);
                    line = 156;
                    count = toInt16(bundle->MessageCount());
                    line = 158;
                    const QString tableQuery = messageTableQuery();
                    line = 166;
                    messages = jumper().ExecuteForEdit(tableQuery);
                    const QString folder = emlFolder(globals().gDirShared);
                    if (!QDir().mkpath(folder)) {
                        throw Error(errnum::FileNotFound, kSource,
                                    QStringLiteral("Cannot create the folder %1").arg(folder));
                    }
                    batch = jumper().BeginWriteBatch();
                    for (qint16 i = 0; i < count; ++i) {
                        line = 170;
                        const mailcore::MailMessage& message = bundle->GetMessage(i);
                        line = 172;
                        messages->AddNew();
                        line = 174;
                        messages->Fields(QStringLiteral("msgFrom"))
                            .setValue(message.From() + QLatin1Char('"'));
                        line = 176;
                        messages->Fields(QStringLiteral("msgTo")).setValue(globals().gUserName);
                        line = 178;
                        messages->Fields(QStringLiteral("msgSubject")).setValue(message.Subject());
                        line = 180;
                        messages->Fields(QStringLiteral("msgBody")).setValue(message.Body());
                        line = 182;
                        messages->Fields(QStringLiteral("msgDate")).setValue(msgDateText(message.Date()));
                        line = 184;
                        messages->Fields(QStringLiteral("msgTime")).setValue(msgTimeText(message.Date()));
                        line = 186;
                        messages->Fields(QStringLiteral("msgRead")).setValue(qint16{0});
                        line = 188;
                        messages->Fields(QStringLiteral("msgType")).setValue(qint16{0});
                        line = 190;
                        if (message.NumAttachments() > 0) {
                            messages->Fields(QStringLiteral("msgFiles")).setValue(qint16{1});
                        }
                        line = 192;
                        messages->Update();
                        line = 194;
                        window.letEventsRun();
                        line = 196;
                        const qint32 msgID = toInt32(messages->Fields(QStringLiteral("msgID")).Value());
                        line = 198;
                        const QString path = emlFilePath(globals().gDirShared, msgID);
                        line = 200;
                        // A row must not name a file that is not there: its message would be
                        // deleted from the server with nothing but the row left.
                        if (message.SaveEml(path) != 1) {
                            throw Error(errnum::FileNotFound, QStringLiteral("MailMessage"),
                                        QStringLiteral("Cannot save the message as %1").arg(path));
                        }
                        line = 202;
                        messages->Fields(QStringLiteral("msgDocPath")).setValue(path);
                        line = 204;
                        messages->Update();
                        line = 208;
                        window.progress().AdvanceProgBar(perMessageStep(count));
                        window.progressChanged();
                    }
                    // Only what is stored durably leaves the server.
                    line = 209;
                    batch->commit();
                    QString syncError;
                    if (!mailcore::syncFolder(folder, &syncError)) {
                        throw Error(errnum::FileNotFound, QStringLiteral("MailMessage"), syncError);
                    }
                    batch.reset(); // the database's own housekeeping runs beside the deletions
                    if (live(mailman).DeleteFetched() != 1) {
                        throw Error(errnum::DatabaseError, QStringLiteral("MailManager"),
                                    mailman->LastErrorText());
                    }
                }
            }
            line = 210;
            accounts->MoveNext();
        }
        line = 212;
        CloseRecordset(accounts);
        line = 214;
        CloseRecordset(messages);
    } catch (...) {
        ErrorInfo err = errorAt(std::current_exception(), line);
        try {
            batch.reset(); // what was stored before the error stays stored
        } catch (...) {
        }
        if (mailman) {
            mailman->EndPopSession(); // nothing is deleted
        }
        ShowErrorReport(err, kGetEmailsErrorPlace);
        try {
            CloseRecordset(accounts);
        } catch (...) {
        }
        window.unload();
        return;
    }
    bundle.reset();
    mailman.reset();
    window.unload();
}

} // namespace

void DoGetEmails(MailWindowHooks& window) {
    download(window);
    // The work has run: nothing of this run reads the database any more.
    globals().gJumper.reset();
}

} // namespace nuvro::mail
