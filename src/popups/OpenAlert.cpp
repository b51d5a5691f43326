#include "popups/OpenAlert.h"

#include "popups/PopupFrame.h"
#include "popups/frmAlert.h"

namespace nuvro::popups {

void openAlert(const QString& mMsg, const QString& sSubject, qint32 Duration, bool rightToLeft,
               const QString& sHyperLink) {
    // The window lives on by itself; it stays in the run's window list.
    auto* window = new frmAlert();
    window->setHyperLink(sHyperLink);
    window->DisplayAlert(mMsg, sSubject, Duration, false, false, rightToLeft);
}

bool anyPopupActive() {
    return PopupFrame::anyActive();
}

} // namespace nuvro::popups
