#pragma once

#include "platform/dataaccess/Settings.h"

#include <QDateTime>
#include <QString>

namespace nuvro::alarms {

// The UPDATE that writes the user's answer to an alarm: the alarm switched off (minutes 0) or
// moved to now plus minutes, and the task-done flag, for the action actId.
QString acknowledgementStatement(data::Dialect dialect, qint32 actId, int minutes, bool taskDone,
                                 const QDateTime& now);

} // namespace nuvro::alarms
