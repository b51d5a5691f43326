/*
 * Runs the send and closes the idle application afterwards; a close requested during the work is
 * remembered in m_closeAppAfterWork until afterWork().
 */
#include "mail/frmSendEmail.h"

#include "common/CloseAppIfIdle.h"
#include "mail/DoSendEmail.h"

#include <utility>

namespace nuvro::mail {

frmSendEmail::frmSendEmail(const screen::ScreenSource& screen) : MailProgressWindow(screen) {
    setObjectName(QStringLiteral("frmSendEmail"));
}

MailProgressWindow::Work frmSendEmail::takeWork() {
    return [request = m_request](MailWindowHooks& window, data::NuvroJumper* db) {
        DoSendEmail(window, request, db);
    };
}

void frmSendEmail::afterCloseRequest() {
    if (working()) {
        m_closeAppAfterWork = true;
        return;
    }
    CloseAppIfIdle();
}

void frmSendEmail::afterWork() {
    // Reads and clears the flag in one step, so one request acts once.
    if (std::exchange(m_closeAppAfterWork, false)) {
        CloseAppIfIdle();
    }
}

} // namespace nuvro::mail
