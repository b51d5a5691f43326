#include "mail/LoginFailureAlert.h"

#include "popups/frmAlert.h"

namespace nuvro::mail {

void showLoginFailureAlert() {
    popups::frmAlert::defaultInstance().DisplayAlert(kLoginFailureMessage, kLoginFailureTitle, -1, false,
                                                     false);
}

} // namespace nuvro::mail
