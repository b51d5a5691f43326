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
    void runWork() override;
    void afterCloseRequest() override;

private:
    SendRequest m_request;
};

} // namespace nuvro::mail
