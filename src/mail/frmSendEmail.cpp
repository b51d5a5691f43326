#include "mail/frmSendEmail.h"

#include "common/CloseAppIfIdle.h"
#include "mail/DoSendEmail.h"

namespace nuvro::mail {

frmSendEmail::frmSendEmail(const screen::ScreenSource& screen) : MailProgressWindow(screen) {
    setObjectName(QStringLiteral("frmSendEmail"));
}

void frmSendEmail::runWork() {
    DoSendEmail(*this, m_request);
}

void frmSendEmail::afterCloseRequest() {
    CloseAppIfIdle();
}

} // namespace nuvro::mail
