/*
 * Checks the UPDATE text that acknowledges an alarm and the wall-clock arithmetic behind a snooze.
 * Statement cases run at one fixed moment and compare the whole string, so spacing and line breaks
 * count. Zero minutes switches the alarm off and writes no new time, while a positive count keeps
 * it on and writes the moment that the snooze tests examine on their own.
 */
#include "alarms/AcknowledgementStatement.h"

#include "alarms/SnoozeList.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using nuvro::alarms::acknowledgementStatement;
using nuvro::alarms::snoozedMoment;
using nuvro::data::Dialect;

namespace {
// Builds a moment in local time, since no zone is passed.
QDateTime at(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}
} // namespace

// True is written as -1 for Access and 1 for the other two, and each dialect has its own date
// literal, while the time literal is the same in all three. A negative id keeps its sign.
TEST(AcknowledgementStatement, WritesTheAnswerInEachDialect) {
    struct Case {
        Dialect dialect;
        qint32 actId;
        int minutes;
        bool done;
        const char16_t* expected;
    };
    // 23:58:30 on 5 March plus five minutes is 00:03:30 on 6 March; Access puts the month first.
    const Case cases[] = {
        {Dialect::SQLServer, 42, 0, false,
         u"UPDATE tblCaseAct SET ActAlarm=0,ActDoneFlag=0\r\n WHERE ActID=42"},
        {Dialect::Access, 42, 0, true, u"UPDATE tblCaseAct SET ActAlarm=0,ActDoneFlag=-1\r\n WHERE ActID=42"},
        {Dialect::SQLite, -3, 0, true, u"UPDATE tblCaseAct SET ActAlarm=0,ActDoneFlag=1\r\n WHERE ActID=-3"},
        {Dialect::SQLServer, 7, 5, true,
         u"UPDATE tblCaseAct SET ActAlarm=1,ActDoneFlag=1,ActAlarmTime='00:03:30',ActAlarmDate='20260306'\r\n"
         u" WHERE ActID=7"},
        {Dialect::Access, 7, 5, false,
         u"UPDATE tblCaseAct SET "
         u"ActAlarm=-1,ActDoneFlag=0,ActAlarmTime='00:03:30',ActAlarmDate=#03/06/2026#\r\n"
         u" WHERE ActID=7"},
        {Dialect::SQLite, 7, 5, false,
         u"UPDATE tblCaseAct SET "
         u"ActAlarm=1,ActDoneFlag=0,ActAlarmTime='00:03:30',ActAlarmDate='2026-03-06'\r\n"
         u" WHERE ActID=7"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(acknowledgementStatement(c.dialect, c.actId, c.minutes, c.done, at(2026, 3, 5, 23, 58, 30)),
                  QString::fromUtf16(c.expected));
    }
}

TEST(SnoozeArithmetic, AddsMinutesOnTheWallClockToTheSecond) {
    struct Case {
        QDateTime now;
        int minutes;
        QDateTime expected;
    };
    const Case cases[] = {
        {at(2026, 3, 5, 23, 58, 30), 5, at(2026, 3, 6, 0, 3, 30)},      // past midnight
        {at(2026, 1, 31, 23, 30, 0), 60, at(2026, 2, 1, 0, 30, 0)},     // past a month end
        {at(2026, 12, 31, 22, 15, 10), 180, at(2027, 1, 1, 1, 15, 10)}, // past a year end
        {at(2028, 2, 28, 9, 0, 0), 1440, at(2028, 2, 29, 9, 0, 0)},     // tomorrow, into a leap day
        {at(2026, 4, 27, 8, 0, 0), 10080, at(2026, 5, 4, 8, 0, 0)},     // a week
        {at(2026, 6, 1, 12, 0, 0, 999), 1, at(2026, 6, 1, 12, 1, 0)},   // milliseconds do not count
    };
    for (const Case& c : cases) {
        // The result holds date and time apart; joining them in local time makes them comparable
        // with the moments built by at().
        const auto next = snoozedMoment(c.now, c.minutes);
        EXPECT_EQ(QDateTime(next.date, next.time), c.expected) << c.now.toString().toStdString();
    }
}

// The night in between is an hour short, so adding 86400 elapsed seconds to 10:00 would give
// 11:00. Counting on the wall clock gives 10:00.
TEST(SnoozeArithmetic, TomorrowKeepsTheTimeOfDayAcrossADaylightSavingChange) {
    const QTimeZone israel("Asia/Jerusalem");
    // Without zone data the moment would not cross a clock change, so the test is skipped instead
    // of failed.
    if (!israel.isValid()) {
        GTEST_SKIP() << "no time zone data";
    }
    // Clocks move forward in the night of 27 March 2026.
    const auto next = snoozedMoment(QDateTime(QDate(2026, 3, 26), QTime(10, 0, 0), israel), 1440);
    EXPECT_EQ(next.date, QDate(2026, 3, 27));
    EXPECT_EQ(next.time, QTime(10, 0, 0));
}
