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

// How the office made the columns the statement tests, where a server lets the program ask: the
// statement then compares each as it stands, so the office's plain indexes serve it.
struct AlarmColumns {
    data::TruthColumn alarm = data::TruthColumn::Integer;
    data::TruthColumn done = data::TruthColumn::Integer;
    // Whether every user-name column (sender, receiver, invitee) ignores letter case by its own
    // collation; when not, names are compared in lower case, right but without the index.
    bool namesIgnoreCase = false;
};

// The statement that selects the (at most ten) due alarms of userName at the moment now,
// earliest alarm first, in the given dialect. Columns: ActID, ActKindSugID, ActKindTeur,
// CaseNum, Cname, Lsender, LReciver, ActTeur, ActDoneFlag, ActInvite. The hint matters only
// to SQLite. On a server the user name is a bound value.
data::Statement dueAlarmQuery(const data::SqlDialect& dialect, const QString& userName, const QDateTime& now,
                              IndexHint hint = IndexHint::None, const AlarmColumns& columns = {});

// Its text alone.
QString dueAlarmStatement(data::Dialect dialect, const QString& userName, const QDateTime& now,
                          IndexHint hint = IndexHint::None);

} // namespace nuvro::alarms
