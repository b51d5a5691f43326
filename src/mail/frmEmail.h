#pragma once

#include "mail/MailProgressWindow.h"

namespace nuvro::mail {

// The receive-progress window: runs DoGetEmails once in place. Its close never ends the run.
class frmEmail : public MailProgressWindow {
    Q_OBJECT
public:
    explicit frmEmail(const screen::ScreenSource& screen = screen::platformScreen());

    // Closes the window (the form has no OK button; the work routine calls this on every end).
    void cmdOK_Click() { unload(); }

protected:
    void runWork() override;
};

} // namespace nuvro::mail
