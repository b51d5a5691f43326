#pragma once

#include <QString>
#include <functional>

namespace nuvro {

// Where the verbs lead: the windows and work of the other subsystems, and the end of the process.
// Tests put recorders here; real() gives the program's own.
struct VerbTargets {
    // The link changes nothing on the window; only screen readers find it.
    std::function<void(const QString& mMsg, const QString& sSubject, const QString& sHyperLink,
                       qint32 Duration)>
        openAlert;
    std::function<void()> showDueAlarms;
    std::function<void(const QString& NuvroUser, bool bRTL)> getEmails;
    std::function<void(const QString& sTo, const QString& sFrom, const QString& sSubject,
                       const QString& sBody, const QString& sFile, const QString& bUseHtmlBody,
                       const QString& bRequestReciept)>
        sendEmails;
    std::function<void()> endProcess; // ends the program at once, no further events

    static VerbTargets real();
};

} // namespace nuvro
