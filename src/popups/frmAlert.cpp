/*
 * Shows a message window by handing its text, timing and fades straight to displayPopup, and keeps
 * at most one link object beside it.
 */
#include "popups/frmAlert.h"

namespace nuvro::popups {

frmAlert::frmAlert(const screen::ScreenSource& screen) : PopupWindow(FrameVariant{}, screen) {
    setObjectName(QStringLiteral("frmAlert"));
}

void frmAlert::DisplayAlert(const QString& mMsg, const QString& sSubject, qint32 Duration, bool FadeIn,
                            bool FadeOut, bool rightToLeft) {
    displayPopup(mMsg, sSubject, Duration, FadeIn, FadeOut, rightToLeft);
}

void frmAlert::setHyperLink(const QString& address) {
    // The old link goes first, so repeated calls never leave two; an empty address just removes
    // it.
    delete m_link;
    m_link = address.isEmpty() ? nullptr : new HyperLink(address, this);
}

frmAlert& frmAlert::defaultInstance() {
    // Never destroyed: windows stay loaded until the process ends.
    static frmAlert* const instance = new frmAlert();
    return *instance;
}

} // namespace nuvro::popups
