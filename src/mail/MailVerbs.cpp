/*
 * Starts the mail verbs: each creates its window, connects the office database, fills the globals
 * and displays the window, whose work routine does the rest. The connection comes first because
 * the shared folder is read from its settings. When the database cannot be reached, both return
 * without displaying anything. On an exception SendEmails shows a report, while GetEmails stays
 * silent.
 */
#include "mail/MailVerbs.h"

#include "common/ErrorReport.h"
#include "common/Globals.h"
#include "common/TextToBool.h"
#include "mail/MailTexts.h"
#include "mail/NumberedError.h"
#include "mail/frmEmail.h"
#include "mail/frmSendEmail.h"
#include "platform/dataaccess/NuvroJumper.h"

#include <memory>

namespace nuvro::mail {

namespace {

const QString kSendEmailsPlace = QStringLiteral("OrvNuvroAlertBox.OrvAlert.SendEmails");

// gJumper, started; false (and gJumper released) when the office database cannot be reached.
bool connectJumper() {
    Globals& g = globals();
    g.gJumper = std::make_unique<data::NuvroJumper>();
    g.gJumper->Init(true);
    if (g.gJumper->SilentDataConnectError()) {
        // Released so that a null gJumper means no database to whatever tests it later, as the
        // progress window does.
        g.gJumper.reset();
        return false;
    }
    return true;
}

} // namespace

void SendEmails(const QString& sTo, const QString& sFrom, const QString& sSubject, const QString& sBody,
                const QString& sFile, const QString& bUseHtmlBody, const QString& bRequestReciept) {
    Globals& g = globals();
    // Holds the number of the step about to run, and lives outside the try so the handler can read
    // it: a failure converting bRequestReciept is reported at 122. A new step needs its number set
    // before it.
    int line = 0;
    try {
        line = 100;
        auto* window = new frmSendEmail(); // windows stay loaded until the process ends
        line = 106;
        g.gRTL = true;
        if (!connectJumper()) {
            return;
        }
        line = 108;
        g.gDirShared = g.gJumper->bSettings().DirShared;
        line = 110;
        g.gUserName = sFrom;
        SendRequest request;
        line = 112;
        request.sTo = sTo;
        line = 114;
        request.sSubject = sSubject;
        line = 116;
        request.sBody = sBody;
        line = 118;
        request.sFile = sFile;
        line = 120;
        request.bUseHtmlBody = TextToBool(bUseHtmlBody);
        line = 122;
        request.bRequestReciept = TextToBool(bRequestReciept);
        // Handed over before DisplayAlert, since the window starts its work once it arrives.
        window->setRequest(std::move(request));
        line = 126;
        const QString title = kTitle;
        line = 128;
        const QString message = kSendingText;
        line = 130;
        window->DisplayAlert(message, title, -1, false, false, globals().gRTL);
    } catch (...) {
        ErrorInfo err = errorAt(std::current_exception(), line);
        ShowErrorReport(err, kSendEmailsPlace);
    }
}

void GetEmails(const QString& NuvroUser, bool bRTL) {
    Globals& g = globals();
    try {
        auto* window = new frmEmail(); // windows stay loaded until the process ends
        g.gRTL = bRTL;
        if (!connectJumper()) {
            return;
        }
        // Both globals are set before the window is displayed; EarlyConnection::start() reads them
        // for its folder, lock and account.
        g.gDirShared = g.gJumper->bSettings().DirShared;
        g.gUserName = NuvroUser;
        window->DisplayAlert(kDownloadingText, kTitle, -1, false, false, g.gRTL);
    } catch (...) {
        // The verb ends silently.
    }
}

} // namespace nuvro::mail
