/*
 * Connects the alarm pass to the live popup windows: one method searches them for an action, the
 * other creates and displays a window for it.
 */
#include "alarms/OpenAlarmWindows.h"

#include "alarms/frmAlarm.h"
#include "common/Globals.h"

namespace nuvro::alarms {

bool OpenAlarmWindows::showing(qint32 actId) const {
    for (popups::PopupWindow* window : popups::PopupWindow::windows()) {
        const auto* alarm = qobject_cast<const frmAlarm*>(window);
        // A hidden window does not count, so an action whose window was closed can get a new one.
        if (alarm != nullptr && alarm->isVisible() && alarm->mActID == actId) {
            return true;
        }
    }
    return false;
}

void OpenAlarmWindows::open(qint32 actId, const QString& mMsg, const QString& sSubject,
                            const QString& windowName, bool taskDone) {
    // Windows are never destroyed: the window lives on by itself once displayed.
    auto* window = new frmAlarm();
    // OK and a click on the message both act on this id.
    window->mActID = actId;
    window->setWindowName(windowName);
    window->DisplayAlarm(mMsg, sSubject, -1, false, false, globals().gRTL);
    window->chkTask()->setChecked(taskDone);
}

} // namespace nuvro::alarms
