/*
 * Connects the verbs to the program's own windows, alarms, mail functions and process end.
 */
#include "startup/VerbTargets.h"

#include "alarms/ShowDueAlarms.h"
#include "common/Globals.h"
#include "popups/OpenAlert.h"
#include "startup/MailModule.h"

#include <cstdio>
#include <cstdlib>

namespace nuvro {

VerbTargets VerbTargets::real() {
    VerbTargets t;
    t.openAlert = [](const QString& mMsg, const QString& sSubject, const QString& sHyperLink,
                     qint32 Duration) {
        // gRTL is read when the alert opens, not when the targets are built, so ShowAlert must set
        // it first.
        popups::openAlert(mMsg, sSubject, Duration, globals().gRTL, sHyperLink);
    };
    t.showDueAlarms = alarms::ShowDueAlarms;
    t.getEmails = loadedGetEmails;
    t.sendEmails = loadedSendEmails;
    t.endProcess = [] {
        // _Exit runs no destructors or exit handlers and need not write out buffered output, so
        // the streams are flushed before it.
        std::fflush(nullptr);
        std::_Exit(0);
    };
    return t;
}

} // namespace nuvro
