#pragma once

namespace nuvro::alarms {

// The ShowAlarm verb's work: one alarm window per due alarm of gUserName, at most ten.
// Throws on failure; windows opened before the failure stay open.
void ShowDueAlarms();

} // namespace nuvro::alarms
