#include "mail/frmEmail.h"

#include "mail/DoGetEmails.h"
#include "mail/EarlyConnection.h"

namespace nuvro::mail {

frmEmail::frmEmail(const screen::ScreenSource& screen) : MailProgressWindow(screen) {
    setObjectName(QStringLiteral("frmEmail"));
}

frmEmail::~frmEmail() = default;

void frmEmail::beforeDisplay() {
    MailProgressWindow::beforeDisplay();
    m_early.reset(); // an earlier display's session ends unused
    m_early = EarlyConnection::start();
}

void frmEmail::runWork() {
    DoGetEmails(*this, std::move(m_early));
}

} // namespace nuvro::mail
