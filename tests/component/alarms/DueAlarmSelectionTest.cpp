#include "AlarmOffice.h"
#include "alarms/DueAlarmStatement.h"
#include "platform/dataaccess/OfficeSchema.h"

#include <QRegularExpression>

using alarmtest::Act;
using nuvro::alarms::IndexHint;

namespace {

const QDateTime kNow(QDate(2026, 3, 5), QTime(12, 0, 0));

// Every case runs on the office schema with the program's indexes and on the same tables
// without any of them: the rows must be the same.
class DueAlarmSelection : public alarmtest::AlarmOffice, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        AlarmOffice::SetUp();
        if (!withIndexes()) {
            QSqlQuery q(db());
            ASSERT_TRUE(q.exec("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"));
            QStringList names;
            while (q.next()) {
                names << q.value(0).toString();
            }
            q.finish();
            ASSERT_FALSE(names.isEmpty());
            for (const QString& name : names) {
                exec("DROP INDEX " + name);
            }
        }
    }

    bool withIndexes() const { return GetParam(); }

    QList<qint32> run(const QString& sql) {
        QSqlQuery q(db());
        EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
        QList<qint32> ids;
        while (q.next()) {
            ids << q.value(QStringLiteral("ActID")).toInt();
        }
        return ids;
    }

    // The ActIDs the embedded statement selects for the user, in the order delivered; with the
    // indexes, the statement that names the open-alarm index selects the same.
    QList<qint32> selected(const QString& user) {
        const QList<qint32> ids =
            run(nuvro::alarms::dueAlarmStatement(nuvro::data::Dialect::SQLite, user, kNow));
        if (withIndexes()) {
            EXPECT_EQ(run(nuvro::alarms::dueAlarmStatement(nuvro::data::Dialect::SQLite, user, kNow,
                                                           IndexHint::OpenAlarmIndex)),
                      ids);
        }
        return ids;
    }
};

INSTANTIATE_TEST_SUITE_P(OwnIndexes, DueAlarmSelection, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "WithIndexes" : "WithoutIndexes";
                         });

TEST_P(DueAlarmSelection, EachWayOfBeingDueAndNothingElse) {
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

TEST_P(DueAlarmSelection, TwelveDueRowsGiveTheTenEarliestInAlarmOrder) {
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

TEST_P(DueAlarmSelection, AUserNameIsOnlyEverAName) {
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

TEST_P(DueAlarmSelection, NamesIgnoreLetterCaseAndAnInvitedActionCountsOnce) {
    add({.id = 1, .sender = "DANA", .time = "08:00:00"});
    add({.id = 2, .kind = 4, .sender = "rina", .receiver = "Dana", .time = "08:01:00"});
    // Eleven invitations, the first five with two invite rows each (names differing in case; a
    // table without the key could even hold the same row twice): still the eleven actions.
    for (int i = 0; i < 11; ++i) {
        const qint32 id = 10 + i;
        add({.id = id, .kind = 2, .sender = "rina", .time = QTime(9, i).toString("HH:mm:ss")});
        invite(id, "dana");
        if (i < 5) {
            invite(id, "DaNa");
        }
    }
    const QList<qint32> firstTen{1, 2, 10, 11, 12, 13, 14, 15, 16, 17};
    for (const QString& user : {QStringLiteral("dana"), QStringLiteral("Dana"), QStringLiteral("DANA")}) {
        EXPECT_EQ(selected(user), firstTen) << user.toStdString();
    }
    EXPECT_EQ(selected("dan"), QList<qint32>{});
}

using DueAlarmPlan = alarmtest::AlarmOffice;

// On the program's own schema, with no statistics (the program never gathers any).
TEST_F(DueAlarmPlan, EveryWayOfBeingDueWalksTheProgramsIndexes) {
    QSqlQuery q(db());
    ASSERT_TRUE(
        q.exec("EXPLAIN QUERY PLAN " + nuvro::alarms::dueAlarmStatement(nuvro::data::Dialect::SQLite, "Dana",
                                                                        kNow, IndexHint::OpenAlarmIndex)));
    QStringList plan;
    while (q.next()) {
        plan << q.value(QStringLiteral("detail")).toString();
    }
    const QString text = plan.join('\n');
    for (const char* index : {"ixCaseActAlarmSenderNoCase", "ixCaseActAlarmReceiverNoCase",
                              "ixCaseActInvitesOnameNoCase", "ixCaseActOpenAlarm"}) {
        EXPECT_TRUE(text.contains(index)) << index << " is not used:\n" << text.toStdString();
    }
    // No table is read from end to end; only the small lists of the subqueries are.
    EXPECT_FALSE(text.contains(QRegularExpression("SCAN (a|i|k|c|u)\\b"))) << text.toStdString();
}

} // namespace
