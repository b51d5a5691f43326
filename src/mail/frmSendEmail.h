#pragma once

#include "mail/MailProgressWindow.h"
#include "mail/SendArguments.h"

namespace nuvro::mail {

// The send-progress window: runs DoSendEmail once in place; every close may end the run.
class frmSendEmail : public MailProgressWindow {
    Q_OBJECT
public:
    explicit frmSendEmail(const screen::ScreenSource& screen = screen::platformScreen());

    // What SendEmails stored for the work routine.
    void setRequest(SendRequest request) { m_request = std::move(request); }
    const SendRequest& request() const { return m_request; }

protected:
    Work takeWork() override;
    // Every close may end the run, but not before the send has finished.
    void afterCloseRequest() override;
    void afterWork() override;

private:
    SendRequest m_request;
    bool m_closeAppAfterWork = false;
};

} // namespace nuvro::mail
