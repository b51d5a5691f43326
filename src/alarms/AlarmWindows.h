#pragma once

#include <QString>

namespace nuvro::alarms {

// The alarm windows of this run, as the due-alarm query sees them.
class AlarmWindows {
public:
    virtual ~AlarmWindows() = default;
    // True when a visible alarm window of this run shows the action.
    virtual bool showing(qint32 actId) const = 0;
    // A new alarm window for the action: mActID set, displayed until OK, then its task box set.
    // windowName is what window lists and screen readers call it (the drawn title is sSubject).
    // Throws nuvro::Error when the window cannot be displayed.
    virtual void open(qint32 actId, const QString& mMsg, const QString& sSubject, const QString& windowName,
                      bool taskDone) = 0;
};

} // namespace nuvro::alarms
