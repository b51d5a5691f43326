#pragma once

#include "alarms/DueAlarmStatement.h"
#include "platform/dataaccess/TrDAL.h"

namespace nuvro::alarms {

// How the office made the columns of its alarms, asked of the open connection once: the kind of
// the truth columns and whether the user-name columns ignore letter case. Where the server does not
// answer (rights, an unknown catalog), the statement keeps its forms that are right for any column.
AlarmColumns alarmColumnsOf(data::TrDAL& dal, const data::SqlDialect& dialect);

} // namespace nuvro::alarms
