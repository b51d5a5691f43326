/*
 * Opens the mail connection early, while the window is being displayed, and hands it to the
 * download.
 */
#include "mail/frmEmail.h"

#include "mail/DoGetEmails.h"
#include "mail/EarlyConnection.h"

#include <memory>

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

MailProgressWindow::Work frmEmail::takeWork() {
    // A lambda that captures a unique_ptr cannot be copied; the shared_ptr around it can. The
    // connection is moved out on the first run.
    auto early = std::make_shared<std::unique_ptr<EarlyConnection>>(std::move(m_early));
    return [early](MailWindowHooks& window, data::NuvroJumper* db) {
        DoGetEmails(window, db, std::move(*early));
    };
}

} // namespace nuvro::mail
