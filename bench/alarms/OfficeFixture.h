#pragma once

#include <QDateTime>
#include <QString>

namespace alarmbench {

// The moment the benchmarks take as now.
inline const QDateTime kNow(QDate(2026, 6, 15), QTime(12, 0, 0));

// The users whose alarms are measured: one with exactly ten due alarms, one with none. Each has
// as many other actions and invitations as an ordinary user of the office.
inline const QString kUserWithTen = QStringLiteral("bench.ten");
inline const QString kUserWithNone = QStringLiteral("bench.none");

// Fills an empty embedded office database: `acts` case actions of 200 users, one in a hundred
// with the alarm on (dates a year either side of kNow, three in ten of them done), a tenth as
// many invitations, and the two measured users. No office-wide message is due, so that a user
// can have none. Deterministic. Throws nuvro::Error on failure.
void fillOffice(const QString& databaseFile, int acts);

} // namespace alarmbench
