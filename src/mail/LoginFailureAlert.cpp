#include "mail/LoginFailureAlert.h"

#include "common/Globals.h"
#include "popups/frmAlert.h"

namespace nuvro::mail {

void showLoginFailureAlert() {
    popups::frmAlert::defaultInstance().DisplayAlert(kLoginFailureMessage, kLoginFailureTitle, -1, false,
                                                     false, globals().gRTL);
}

} // namespace nuvro::mail
