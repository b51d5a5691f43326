#pragma once

#include <QtGlobal>

namespace nuvro::alarms {

// Asks the office application to open the case action, through a component object of its own
// (not gJumper). Does nothing when the database cannot be reached.
void openCaseAction(qint32 actId);

} // namespace nuvro::alarms
