#pragma once

#include "alarms/AlarmWindows.h"

namespace nuvro::alarms {

// At most this many alarm windows open per run.
inline constexpr int kMaxAlarmWindows = 10;

// Reads the due alarms of gUserName through the office database component and opens a window
// in `windows` for each action that no visible window shows yet. A failed connection releases
// gJumper and gFunc and shows nothing. Throws nuvro::Error on other failures; windows opened
// before stay open and the component objects are released on every way out.
void showDueAlarms(AlarmWindows& windows);

} // namespace nuvro::alarms
