#pragma once

#include "alarms/AlarmWindows.h"
#include "platform/dataaccess/Settings.h"
#include "platform/dataaccess/TrDAL.h"

#include <QDateTime>
#include <memory>

namespace nuvro::alarms {

// At most this many alarm windows open per run.
inline constexpr int kMaxAlarmWindows = 10;

// The due alarms of userName at the moment now, through an open executor: in SQLite by the
// program's index of open alarms where the database has it, by the same statement without it
// where it does not. Throws nuvro::Error when the database rejects the statement.
std::unique_ptr<data::DataReader> readDueAlarms(data::TrDAL& dal, data::Dialect dialect,
                                                const QString& userName, const QDateTime& now);

// Reads the due alarms of gUserName through the office database component and opens a window
// in `windows` for each action that no visible window shows yet. A failed connection releases
// gJumper and gFunc and shows nothing. Throws nuvro::Error on other failures; windows opened
// before stay open and the component objects are released on every way out.
void showDueAlarms(AlarmWindows& windows);

} // namespace nuvro::alarms
