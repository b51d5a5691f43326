#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <array>

namespace nuvro::alarms {

// One choice of the alarm window's snooze list: its text and the minutes it puts the alarm off.
struct SnoozeEntry {
    QString text;
    int minutes;
};

// The fourteen choices in list order; entry 0 (0 minutes) switches the alarm off.
const std::array<SnoozeEntry, 14>& snoozeEntries();

// A local wall-clock moment, as the office database keeps alarms (date and time of day apart).
struct AlarmMoment {
    QDate date;
    QTime time;
};

// The next alarm moment: now plus the minutes, to the second, counted on the wall clock so that
// "tomorrow" keeps the time of day even across a daylight-saving change.
AlarmMoment snoozedMoment(const QDateTime& now, int minutes);

} // namespace nuvro::alarms
