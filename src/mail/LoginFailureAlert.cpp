/*
 * Joins the fixed refusal text and the optional extra line with a line break, which is left out
 * when the extra line is empty.
 */
#include "mail/LoginFailureAlert.h"

#include "common/Globals.h"
#include "popups/frmAlert.h"

namespace nuvro::mail {

void showLoginFailureAlert(const QString& addedLine) {
    const QString message =
        addedLine.isEmpty() ? kLoginFailureMessage : kLoginFailureMessage + QLatin1Char('\n') + addedLine;
    popups::frmAlert::defaultInstance().DisplayAlert(message, kLoginFailureTitle, -1, false, false,
                                                     globals().gRTL);
}

} // namespace nuvro::mail
