#include "alarms/ShowDueAlarms.h"

// Placeholder until the alarm window lands.
namespace nuvro::alarms {
void ShowDueAlarms() {}
} // namespace nuvro::alarms
