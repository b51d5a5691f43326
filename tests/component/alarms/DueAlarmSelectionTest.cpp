#include "AlarmOffice.h"
#include "alarms/DueAlarmStatement.h"

using alarmtest::Act;

namespace {

const QDateTime kNow(QDate(2026, 3, 5), QTime(12, 0, 0));

class DueAlarmSelection : public alarmtest::AlarmOffice {
protected:
    // The ActIDs the embedded statement selects for the user, in the order delivered.
    QList<qint32> selected(const QString& user) {
        QSqlQuery q(db());
        const QString sql = nuvro::alarms::dueAlarmStatement(nuvro::data::Dialect::SQLite, user, kNow);
        EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
        QList<qint32> ids;
        while (q.next()) {
            ids << q.value(QStringLiteral("ActID")).toInt();
        }
        return ids;
    }
};

TEST_F(DueAlarmSelection, EachWayOfBeingDueAndNothingElse) {
    const QString noOne = QStringLiteral("rina");
    add({.id = 1, .kind = 6, .time = "08:00:00"});                                      // dana sent it
    add({.id = 2, .kind = 4, .sender = noOne, .receiver = "dana", .time = "08:01:00"}); // a task for dana
    add({.id = 3, .kind = 4, .sender = QStringLiteral(u"הודעת מערכת"), .time = "08:02:00"}); // for everyone
    add({.id = 4, .kind = 14, .sender = noOne, .receiver = "", .time = "08:03:00"});         // for everyone
    add({.id = 5,
         .kind = 14,
         .sender = noOne,
         .receiver = QVariant(),
         .time = "08:04:00"});                                       // NULL: for no one
    add({.id = 6, .kind = 4, .time = "08:05:00"});                   // a task dana gave someone else
    add({.id = 7, .kind = 3, .sender = noOne, .time = "08:06:00"});  // invited, kind 3
    add({.id = 8, .kind = 22, .sender = noOne, .time = "08:07:00"}); // invited, kind 22
    invite(7, "dana");
    invite(8, "dana");
    add({.id = 9, .done = 1});
    add({.id = 10, .alarm = 0});
    add({.id = 11, .time = "12:00:01"});                     // a second after the threshold
    add({.id = 12, .time = "12:00:00"});                     // the threshold itself
    add({.id = 13, .time = "08:08:00", .done = QVariant()}); // no done flag at all
    add({.id = 14, .sender = noOne, .receiver = "dana"});    // dana only receives a kind-6 action
    add({.id = 15, .kind = 99, .time = "08:09:00"});         // no kind class
    add({.id = 16, .date = "2026-03-04", .time = "23:00:00"});
    add({.id = 17, .date = "2026-03-06", .time = "01:00:00"});

    EXPECT_EQ(selected("dana"), (QList<qint32>{16, 1, 2, 3, 4, 8, 13, 12}));
    EXPECT_EQ(selected("someone else"), (QList<qint32>{3, 4}));
}

TEST_F(DueAlarmSelection, TwelveDueRowsGiveTheTenEarliestInAlarmOrder) {
    // Written in no particular order; once spread over three ways of being due, once all one way.
    const int minutes[] = {40, 5, 33, 12, 50, 1, 27, 8, 45, 19, 3, 36};
    for (const bool mixed : {true, false}) {
        exec("DELETE FROM tblCaseActInvites");
        exec("DELETE FROM tblCaseAct");
        for (int i = 0; i < 12; ++i) {
            const qint32 id = 100 + i;
            const QString time = QTime(9, minutes[i]).toString(QStringLiteral("HH:mm:ss"));
            if (!mixed || i % 3 == 0) {
                add({.id = id, .time = time});
            } else if (i % 3 == 1) {
                add({.id = id, .kind = 4, .sender = "rina", .receiver = "dana", .time = time});
            } else {
                add({.id = id, .kind = 2, .sender = "rina", .time = time});
                invite(id, "dana");
            }
        }
        EXPECT_EQ(selected("dana"), (QList<qint32>{105, 110, 101, 107, 103, 109, 106, 102, 111, 100}));
    }
}

TEST_F(DueAlarmSelection, AUserNameIsOnlyEverAName) {
    add({.id = 1, .sender = "O'Hara"});
    add({.id = 2, .kind = 4, .sender = "rina", .receiver = "O'Hara"});
    add({.id = 3, .kind = 5, .sender = "rina"});
    invite(3, "O''Hara");
    add({.id = 4});
    EXPECT_EQ(selected("O'Hara"), (QList<qint32>{1, 2}));
    for (const QString& hostile :
         {QStringLiteral("x' OR '1'='1"), QStringLiteral("dana' --"),
          QStringLiteral("'); DELETE FROM tblCaseAct; --"), QStringLiteral("O''Hara")}) {
        EXPECT_EQ(selected(hostile), hostile == "O''Hara" ? QList<qint32>{3} : QList<qint32>{})
            << hostile.toStdString();
    }
    EXPECT_EQ(selected("dana"), QList<qint32>{4});
}

} // namespace
