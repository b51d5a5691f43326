#include "startup/VerbTargets.h"

#include "alarms/ShowDueAlarms.h"
#include "mail/MailVerbs.h"
#include "popups/OpenAlert.h"

#include <cstdio>
#include <cstdlib>

namespace nuvro {

VerbTargets VerbTargets::real() {
    VerbTargets t;
    t.openAlert = popups::openAlert;
    t.showDueAlarms = alarms::ShowDueAlarms;
    t.getEmails = mail::GetEmails;
    t.sendEmails = mail::SendEmails;
    t.endProcess = [] {
        std::fflush(nullptr);
        std::_Exit(0);
    };
    return t;
}

} // namespace nuvro
