#pragma once

#include <QtGlobal>

namespace nuvro::alarms {

// Writes the user's answer to the alarm of actId through a new gJumper, released afterwards:
// the alarm off (minutes 0) or moved to now plus minutes, and the task-done flag.
// Returns false when the database could not be reached (nothing written). Throws nuvro::Error
// when the database rejects the statement.
bool writeAcknowledgement(qint32 actId, int minutes, bool taskDone);

} // namespace nuvro::alarms
