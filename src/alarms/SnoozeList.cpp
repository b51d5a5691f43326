/*
 * Supplies the snooze choices and turns a chosen number of minutes into the date and time of the
 * next alarm.
 */
#include "alarms/SnoozeList.h"

#include <QTimeZone>

namespace nuvro::alarms {

const std::array<SnoozeEntry, 14>& snoozeEntries() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    static const std::array<SnoozeEntry, 14> entries = {{
        {QStringLiteral(u"אל תתריע שוב"), 0},
        {QStringLiteral(u"התרע שוב בעוד דקה"), 1},
        {QStringLiteral(u"התרע שוב בעוד 5 דקות"), 5},
        {QStringLiteral(u"התרע שוב בעוד 10 דקות"), 10},
        {QStringLiteral(u"התרע שוב בעוד 15 דקות"), 15},
        {QStringLiteral(u"התרע שוב בעוד 30 דקות"), 30},
        {QStringLiteral(u"התרע שוב בעוד שעה"), 60},
        {QStringLiteral(u"התרע שוב בעוד שעתיים"), 120},
        {QStringLiteral(u"התרע שוב בעוד 3 שעות"), 180},
        {QStringLiteral(u"התרע שוב מחר"), 1440},
        {QStringLiteral(u"התרע בעוד יומיים"), 2880},
        {QStringLiteral(u"התרע בעוד 4 ימים"), 5760},
        {QStringLiteral(u"התרע בעוד 5 ימים"), 7200},
        {QStringLiteral(u"התרע בעוד שבוע"), 10080},
    }};
    return entries;
}

AlarmMoment snoozedMoment(const QDateTime& now, int minutes) {
    // UTC has no daylight-saving steps, so it adds on the wall clock exactly.
    const QTime toTheSecond(now.time().hour(), now.time().minute(), now.time().second());
    // Milliseconds are already dropped: 23:50:30.400 plus 15 minutes gives 00:05:30 on the next
    // date. The product is taken in 64 bits, so a large minute count cannot overflow int.
    const QDateTime wall = QDateTime(now.date(), toTheSecond, QTimeZone::utc()).addSecs(qint64(minutes) * 60);
    return {wall.date(), wall.time()};
}

} // namespace nuvro::alarms
