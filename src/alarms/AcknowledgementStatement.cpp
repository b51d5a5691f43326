#include "alarms/AcknowledgementStatement.h"

#include "alarms/SnoozeList.h"

namespace nuvro::alarms {

QString acknowledgementStatement(data::Dialect dialect, qint32 actId, int minutes, bool taskDone,
                                 const QDateTime& now) {
    // Access keeps truth as -1, the others as 1.
    const int trueValue = dialect == data::Dialect::Access ? -1 : 1;
    QString sql = QStringLiteral("UPDATE tblCaseAct SET ");
    sql += QStringLiteral("ActAlarm=") + QString::number(minutes != 0 ? trueValue : 0);
    sql += QStringLiteral(",ActDoneFlag=") + QString::number(taskDone ? trueValue : 0);
    if (minutes != 0) {
        const AlarmMoment next = snoozedMoment(now, minutes);
        sql += QStringLiteral(",ActAlarmTime='") + next.time.toString(QStringLiteral("HH:mm:ss")) +
               QStringLiteral("'");
        switch (dialect) {
        case data::Dialect::SQLServer:
            sql += QStringLiteral(",ActAlarmDate='") + next.date.toString(QStringLiteral("yyyyMMdd")) +
                   QStringLiteral("'");
            break;
        case data::Dialect::Access:
            sql += QStringLiteral(",ActAlarmDate=#") + next.date.toString(QStringLiteral("MM/dd/yyyy")) +
                   QStringLiteral("#");
            break;
        case data::Dialect::SQLite:
            sql += QStringLiteral(",ActAlarmDate='") + next.date.toString(QStringLiteral("yyyy-MM-dd")) +
                   QStringLiteral("'");
            break;
        }
    }
    sql += QStringLiteral("\r\n WHERE ActID=") + QString::number(actId);
    return sql;
}

} // namespace nuvro::alarms
