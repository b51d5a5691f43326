#pragma once

#include "platform/dataaccess/Dialect.h"
#include "platform/dataaccess/Statement.h"

#include <QDateTime>
#include <QString>

namespace nuvro::alarms {

// How the office keeps the two truth columns the answer writes.
struct AnswerColumns {
    data::TruthColumn alarm = data::TruthColumn::Integer;
    data::TruthColumn done = data::TruthColumn::Integer;
};

// The UPDATE that writes the user's answer to an alarm: the alarm switched off (minutes 0) or
// moved to now plus minutes, and the task-done flag, for the action actId. On a server the id is
// a bound value and truth values follow the columns.
data::Statement acknowledgementQuery(const data::SqlDialect& dialect, const AnswerColumns& columns,
                                     qint32 actId, int minutes, bool taskDone, const QDateTime& now);

// Its text alone, for integer truth columns.
QString acknowledgementStatement(data::Dialect dialect, qint32 actId, int minutes, bool taskDone,
                                 const QDateTime& now);

} // namespace nuvro::alarms
