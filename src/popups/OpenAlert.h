#pragma once

#include <QString>

namespace nuvro::popups {

// The ShowAlert verb's window: a new frmAlert displayed with these values (no fading). The link
// is drawn nowhere; screen readers find it. Throws nuvro::Error when the display fails.
void openAlert(const QString& mMsg, const QString& sSubject, qint32 Duration, bool rightToLeft,
               const QString& sHyperLink = {});

// True while any pop-up of the run is visible or has a timer running (the run is not idle).
bool anyPopupActive();

} // namespace nuvro::popups
