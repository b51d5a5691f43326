/*
 * Joins the due-alarm pass to real windows through a stateless, call-local adapter.
 */
#include "alarms/ShowDueAlarms.h"

#include "alarms/DueAlarms.h"
#include "alarms/OpenAlarmWindows.h"

namespace nuvro::alarms {

void ShowDueAlarms() {
    OpenAlarmWindows windows;
    showDueAlarms(windows);
}

} // namespace nuvro::alarms
