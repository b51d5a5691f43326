#pragma once

#include "mail/MailProgressWindow.h"

#include <memory>

namespace nuvro::mail {

class EarlyConnection;

// The receive-progress window: runs DoGetEmails once in place. Its close never ends the run.
class frmEmail : public MailProgressWindow {
    Q_OBJECT
public:
    explicit frmEmail(const screen::ScreenSource& screen = screen::platformScreen());
    ~frmEmail() override;

    // Closes the window (the form has no OK button; the work routine calls this on every end).
    void cmdOK_Click() { unload(); }

protected:
    // The connection to the first account starts as the window begins to slide in.
    void beforeDisplay() override;
    Work takeWork() override;

private:
    std::unique_ptr<EarlyConnection> m_early;
};

} // namespace nuvro::mail
