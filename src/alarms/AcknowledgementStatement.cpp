#include "alarms/AcknowledgementStatement.h"

#include "alarms/SnoozeList.h"

namespace nuvro::alarms {

data::Statement acknowledgementQuery(const data::SqlDialect& d, const AnswerColumns& columns, qint32 actId,
                                     int minutes, bool taskDone, const QDateTime& now) {
    // An integer column on a server keeps the sign its row already uses (1 or -1), read from ActAlarm.
    const QString alarm = QStringLiteral("ActAlarm=") +
                          d.truthAssignment(minutes != 0, columns.alarm, QStringLiteral("ActAlarm"));
    const QString done = QStringLiteral("ActDoneFlag=") +
                         d.truthAssignment(taskDone, columns.done, QStringLiteral("ActAlarm"));
    // A server that assigns left to right would see the new ActAlarm: the done flag goes first there.
    QString sql = QStringLiteral("UPDATE tblCaseAct SET ") +
                  (d.bindsValues() ? done + QLatin1Char(',') + alarm : alarm + QLatin1Char(',') + done);
    if (minutes != 0) {
        const AlarmMoment next = snoozedMoment(now, minutes);
        sql += QStringLiteral(",ActAlarmTime=") + d.timeLiteral(next.time);
        sql += QStringLiteral(",ActAlarmDate=") + d.dateLiteral(next.date);
    }
    sql += QStringLiteral("\r\n WHERE ActID=");
    if (d.bindsValues()) {
        return {sql + QLatin1Char('?'), {actId}};
    }
    return {sql + QString::number(actId), {}};
}

QString acknowledgementStatement(data::Dialect dialect, qint32 actId, int minutes, bool taskDone,
                                 const QDateTime& now) {
    return acknowledgementQuery(data::SqlDialect::of(dialect), {}, actId, minutes, taskDone, now).sql;
}

} // namespace nuvro::alarms
