#pragma once

#include "platform/dataaccess/Dialect.h"
#include "platform/dataaccess/Statement.h"

#include <QDateTime>
#include <QString>

namespace nuvro::alarms {

// The sender name of the office's own messages: its kind-4 actions are due for every user.
inline const QString kSystemSender = QStringLiteral(u"הודעת מערכת");

// The moment up to which alarms are due, as the SQL Server and Access statements compare it:
// "yyyymmdd hh:nn:ss".
QString dueThreshold(const QDateTime& now);

// Whether the SQLite statement names the program's index of open alarms. The rows are the same
// either way; a database without that index rejects the statement that names it.
enum class IndexHint { None, OpenAlarmIndex };

// The statement that selects the (at most ten) due alarms of userName at the moment now,
// earliest alarm first, in the given dialect. Columns: ActID, ActKindSugID, ActKindTeur,
// CaseNum, Cname, Lsender, LReciver, ActTeur, ActDoneFlag, ActInvite. The hint matters only
// to SQLite. On a server the user name is a bound value.
data::Statement dueAlarmQuery(const data::SqlDialect& dialect, const QString& userName, const QDateTime& now,
                              IndexHint hint = IndexHint::None);

// Its text alone.
QString dueAlarmStatement(data::Dialect dialect, const QString& userName, const QDateTime& now,
                          IndexHint hint = IndexHint::None);

} // namespace nuvro::alarms
