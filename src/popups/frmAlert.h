#pragma once

#include "popups/HyperLink.h"
#include "popups/PopupWindow.h"

namespace nuvro::popups {

// The alert window: the frame with its OK button and nothing else.
class frmAlert : public PopupWindow {
    Q_OBJECT
public:
    explicit frmAlert(const screen::ScreenSource& screen = screen::platformScreen());

    void DisplayAlert(const QString& mMsg, const QString& sSubject = QString(), qint32 Duration = 300,
                      bool FadeIn = false, bool FadeOut = false, bool rightToLeft = false);

    // The link the verb was given: the window draws nothing for it, screen readers find its address.
    void setHyperLink(const QString& address);

    // The single default instance: created on first use, kept for the rest of the run.
    static frmAlert& defaultInstance();

private:
    HyperLink* m_link = nullptr;
};

} // namespace nuvro::popups
