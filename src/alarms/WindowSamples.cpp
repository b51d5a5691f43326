/*
 * Provides a ready-made alarm window with fixed text, built on demand for whichever screen the
 * caller passes in, without querying the database for its content.
 */
#include "alarms/WindowSamples.h"

#include "alarms/AlarmMessage.h"
#include "alarms/frmAlarm.h"

namespace nuvro::alarms {

QList<popups::WindowSample> windowSamples() {
    // A kind-4 task as the due-alarm query composes it.
    const QString message = QStringList{QStringLiteral("משימה"),
                                        QStringLiteral("להכין כתב תביעה"),
                                        QString(),
                                        QStringLiteral("לביצוע על ידי: dana"),
                                        QStringLiteral("עבור: אבי כהן"),
                                        QString(),
                                        QStringLiteral("1054/26"),
                                        QStringLiteral("מזרחי יוסף")}
                                .join(QStringLiteral("\r\n"));
    // The message is captured by value because the factory can run after this function has
    // returned and its locals are gone.
    return {{QStringLiteral("alarm"), [=](const screen::ScreenSource& screen) {
                 auto* window = new frmAlarm(screen);
                 window->mActID = 1;
                 // Right-to-left is fixed to true here, so the sample does not depend on the
                 // global setting.
                 window->DisplayAlarm(message, kAlarmSubject, -1, false, false, true);
                 return static_cast<popups::PopupWindow*>(window);
             }}};
}

} // namespace nuvro::alarms
