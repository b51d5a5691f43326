#include "mail/frmEmail.h"

#include "mail/DoGetEmails.h"

namespace nuvro::mail {

frmEmail::frmEmail(const screen::ScreenSource& screen) : MailProgressWindow(screen) {
    setObjectName(QStringLiteral("frmEmail"));
}

void frmEmail::runWork() {
    DoGetEmails(*this);
}

} // namespace nuvro::mail
