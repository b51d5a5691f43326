#pragma once

#include "alarms/AlarmWindows.h"

namespace nuvro::alarms {

// The real alarm windows: frmAlarm objects of this run, on the platform's screen.
class OpenAlarmWindows : public AlarmWindows {
public:
    bool showing(qint32 actId) const override;
    void open(qint32 actId, const QString& mMsg, const QString& sSubject, const QString& windowName,
              bool taskDone) override;
};

} // namespace nuvro::alarms
