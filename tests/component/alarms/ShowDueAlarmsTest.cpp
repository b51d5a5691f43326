/*
 * Checks the routine that reads the due alarms for the current user and opens a window for each
 * one not yet on screen. Most tests hand it a RecordingWindows, which notes what would be opened
 * and pretends that chosen actions are already showing; one test lets it open real windows. The
 * user name, the connection and gFunc are global state, so SetUp sets the name and gFunc, and the
 * tests check what is left of the connection and gFunc after a normal, a failed and a rejected
 * run. The fixed clock puts the threshold at 12:00:00 on 5 March 2026.
 */
#include "alarms/ShowDueAlarms.h"

#include "AlarmOffice.h"
#include "alarms/DueAlarms.h"
#include "alarms/frmAlarm.h"
#include "platform/clock/Clock.h"
#include "platform/error/Error.h"

#include <QAccessible>

using alarmtest::Act;
using nuvro::globals;

namespace {

// One call of AlarmWindows::open, with its arguments in the same order, so that a braced list can
// fill it.
struct Opened {
    qint32 actId;
    QString message;
    QString subject;
    QString name;
    bool taskDone;
};

// Records the windows the query would open; `shown` plays the visible windows of the run.
class RecordingWindows : public nuvro::alarms::AlarmWindows {
public:
    // Set by the test before the run. open() does not add to it, so a second run with the same
    // object would record the same actions again.
    QList<qint32> shown;
    QList<Opened> opened;
    bool showing(qint32 actId) const override { return shown.contains(actId); }
    void open(qint32 actId, const QString& mMsg, const QString& sSubject, const QString& name,
              bool taskDone) override {
        opened.append({actId, mMsg, sSubject, name, taskDone});
    }
};

class ShowDueAlarms : public alarmtest::AlarmOffice {
protected:
    void SetUp() override {
        AlarmOffice::SetUp();
        nuvro::Clock::install(&m_clock);
        globals().gUserName = QStringLiteral("dana");
        // Any non-null pointer will do: the tests only look at whether the routine keeps gFunc or
        // clears it.
        globals().gFunc = std::make_shared<int>(1);
    }
    void TearDown() override {
        // The clock must be uninstalled while m_clock still exists, as the pointer handed over is
        // to this fixture's own member.
        nuvro::Clock::install(nullptr);
        for (auto* w : nuvro::popups::PopupWindow::windows()) {
            delete w;
        }
        AlarmOffice::TearDown();
    }

    // The actions in the order in which the routine opened them, so comparing with a list checks
    // the sorting as well as the selection.
    QList<qint32> ids(const RecordingWindows& w) const {
        QList<qint32> out;
        for (const Opened& o : w.opened) {
            out << o.actId;
        }
        return out;
    }

private:
    nuvro::FixedClock m_clock{QDateTime(QDate(2026, 3, 5), QTime(12, 0, 0))};
};

TEST_F(ShowDueAlarms, OpensTheTenEarliestNotShownYetAndReleasesTheComponent) {
    for (int i = 0; i < 12; ++i) {
        // Higher numbers are earlier: 200 is due at 11:59 and 211 at 11:48. All twelve lie before
        // the threshold.
        add({.id = 200 + i, .time = QTime(11, 59 - i).toString(QStringLiteral("HH:mm:ss"))});
    }
    // The third value is NULL, and the expected message still ends in "Cohen " with its trailing
    // space: an absent name part becomes empty text and does not blank the whole line.
    exec("INSERT INTO tblCustomer VALUES (1, 'Cohen', NULL)");
    exec("INSERT INTO tblCase VALUES (1, 'C-17', 1)");
    // Due at 06:00, so it sorts before all the others although it is added last.
    add({.id = 300, .kind = 4, .sender = "rina", .receiver = "dana", .time = "06:00:00", .caseId = 1});

    RecordingWindows windows;
    windows.shown = {211};
    nuvro::alarms::showDueAlarms(windows);

    // 211 is on screen already; the ten rows read are 300, 211, 210, ..., 203.
    EXPECT_EQ(ids(windows), (QList<qint32>{300, 210, 209, 208, 207, 206, 205, 204, 203}));
    ASSERT_FALSE(windows.opened.isEmpty());
    const Opened& task = windows.opened.front();
    EXPECT_EQ(
        task.message,
        QStringLiteral(u"kind 4\r\nact 300\r\n\r\nלביצוע על ידי: dana\r\nעבור: rina\r\n\r\nC-17\r\nCohen "));
    EXPECT_EQ(task.subject, QStringLiteral(u"Tarvo          תזכורת "));
    EXPECT_EQ(task.name, QStringLiteral(u"kind 4: act 300 · C-17"));
    EXPECT_FALSE(task.taskDone);
    EXPECT_EQ(globals().gJumper, nullptr);
    // A normal run gives up the connection but keeps gFunc. The test below expects the same when
    // nothing is due.
    EXPECT_NE(globals().gFunc, nullptr);
}

TEST_F(ShowDueAlarms, NothingDueOrNoDatabaseShowsNothing) {
    // One second after the threshold, so the statement runs and returns no rows.
    add({.id = 1, .time = "12:00:01"});
    RecordingWindows windows;
    nuvro::alarms::showDueAlarms(windows);
    EXPECT_TRUE(windows.opened.isEmpty());
    EXPECT_EQ(globals().gJumper, nullptr);
    EXPECT_NE(globals().gFunc, nullptr);

    // This action is due, so the empty result that follows comes from the missing database and not
    // from a lack of alarms.
    add({.id = 2});
    writeIni(QStringLiteral("[Database]\nDriver=sqlite\nDatabase=no such folder/office.db\n"));
    nuvro::alarms::showDueAlarms(windows);
    EXPECT_TRUE(windows.opened.isEmpty());
    EXPECT_EQ(globals().gJumper, nullptr);
    // Unlike a run that merely finds nothing, a failed connection also clears gFunc.
    EXPECT_EQ(globals().gFunc, nullptr);
}

TEST_F(ShowDueAlarms, ARejectedStatementEndsTheRoutineWithAllReleased) {
    add({.id = 1});
    exec("ALTER TABLE tblCase RENAME COLUMN CaseNum TO CaseNo"); // the statement reads CaseNum
    RecordingWindows windows;
    // The error has to reach the caller, and the connection must be released on the way out.
    EXPECT_THROW(nuvro::alarms::showDueAlarms(windows), nuvro::Error);
    EXPECT_TRUE(windows.opened.isEmpty());
    EXPECT_EQ(globals().gJumper, nullptr);
}

TEST_F(ShowDueAlarms, RealWindowsAreNotOpenedTwiceForAnActionOnScreen) {
    add({.id = 7, .time = "08:00:00"});
    add({.id = 8, .time = "08:30:00"});
    // The qualification is needed: inside a test of this fixture, the bare name ShowDueAlarms
    // means the fixture class.
    nuvro::alarms::ShowDueAlarms();
    nuvro::alarms::ShowDueAlarms();

    QList<qint32> shown;
    for (auto* w : nuvro::popups::PopupWindow::windows()) {
        auto* alarm = qobject_cast<nuvro::alarms::frmAlarm*>(w);
        ASSERT_NE(alarm, nullptr);
        EXPECT_TRUE(alarm->isVisible());
        EXPECT_FALSE(alarm->chkTask()->isChecked());
        shown << alarm->mActID;
        // Each window is named by its own action; the drawn title stays the one all alarms share.
        const QString name = QStringLiteral(u"kind 6: act %1").arg(alarm->mActID);
        EXPECT_EQ(alarm->windowTitle(), name);
        EXPECT_EQ(alarm->title(), QStringLiteral(u"Tarvo          תזכורת "));
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(alarm);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->text(QAccessible::Name), name);
    }
    // Two windows after two runs: the second run found 7 and 8 showing and opened neither again.
    EXPECT_EQ(shown, (QList<qint32>{7, 8}));

    // Once a window is closed, its action may be shown again by a later query.
    nuvro::popups::PopupWindow::windows().front()->close();
    nuvro::alarms::ShowDueAlarms();
    // Closed windows stay in this list, so the two old ones and the new one for action 7 make
    // three. What counts as showing must therefore depend on more than being listed.
    EXPECT_EQ(nuvro::popups::PopupWindow::windows().size(), 3);
}

// An office database made by the office's own DDL, with none of the program's indexes and no key
// on the invitations, reached through ODBC (the SQLite ODBC driver of unixODBC) as the office
// configures it; the user is named in other letter case than the rows hold.
TEST_F(ShowDueAlarms, ThroughOdbcOnTheOfficesOwnTablesWithTheNameInOtherCase) {
    const QString path = file(QStringLiteral("office-own.db"));
    {
        // The block ends the lives of the query and the connection object before removeDatabase
        // below, as Qt requires; otherwise the connection would be removed while still in use.
        QSqlDatabase own = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("office-own"));
        own.setDatabaseName(path);
        ASSERT_TRUE(own.open());
        QSqlQuery q(own);
        for (const QString& sql : {
                 QStringLiteral("CREATE TABLE tblBankActKind (ActKindID INT NOT NULL PRIMARY KEY, "
                                "ActKindSugID INT, ActKindTeur NVARCHAR(50))"),
                 QStringLiteral("CREATE TABLE tblCustomer (CustomerID INT NOT NULL PRIMARY KEY, "
                                "Lname NVARCHAR(50), Pname NVARCHAR(50))"),
                 QStringLiteral(
                     "CREATE TABLE tblCase (CaseID INT NOT NULL PRIMARY KEY, CaseNum NVARCHAR(20), "
                     "CustomerID INT)"),
                 QStringLiteral(
                     "CREATE TABLE tblCaseAct (ActID INT NOT NULL PRIMARY KEY, ActKindID INT, "
                     "CaseID INT, Lsender NVARCHAR(50), LReciver NVARCHAR(50), ActTeur NVARCHAR(255), "
                     "ActDoneFlag BIT, ActInvite NVARCHAR(255), ActAlarm BIT, ActAlarmDate DATE, "
                     "ActAlarmTime VARCHAR(8))"),
                 QStringLiteral("CREATE TABLE tblCaseActInvites (ActID INT, Oname NVARCHAR(50))"),
                 QStringLiteral("INSERT INTO tblBankActKind VALUES (2, 2, 'meeting'), (4, 4, 'task'), "
                                "(6, 6, 'call')"),
                 QStringLiteral("INSERT INTO tblCaseAct (ActID, ActKindID, Lsender, LReciver, ActTeur, "
                                "ActDoneFlag, ActAlarm, ActAlarmDate, ActAlarmTime) VALUES "
                                "(1, 6, 'DANA', 'rina', 'sent', 0, 1, '2026-03-05', '08:00:00'), "
                                "(2, 4, 'rina', 'Dana', 'given', 0, 1, '2026-03-05', '08:01:00'), "
                                "(3, 6, 'dana', 'rina', 'done', 1, 1, '2026-03-05', '07:00:00'), "
                                "(4, 6, 'dana', 'rina', 'later', 0, 1, '2026-03-05', '12:00:01')"),
             }) {
            ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
        }
        // Ten invitations due from 09:00, each named in two or three invite rows, some the same.
        for (int i = 0; i < 10; ++i) {
            // i stays below 10, so "09:0%2" gives valid minutes from 09:00 for action 10 to 09:09
            // for action 19.
            const int id = 10 + i;
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO tblCaseAct (ActID, ActKindID, Lsender, LReciver, "
                                              "ActDoneFlag, ActAlarm, ActAlarmDate, ActAlarmTime) VALUES "
                                              "(%1, 2, 'rina', 'rina', 0, 1, '2026-03-05', '09:0%2:00')")
                                   .arg(id)
                                   .arg(i)));
            // Actions 10 to 14 get three invite rows and 15 to 19 get two. If each row counted,
            // actions 1 and 2 with the three rows each of 10 and 11 would already take eight of
            // the ten places.
            ASSERT_TRUE(
                q.exec(QStringLiteral("INSERT INTO tblCaseActInvites VALUES (%1, 'dana'), (%1, 'DANA')%2")
                           .arg(id)
                           .arg(i < 5 ? QStringLiteral(", (%1, 'dana')").arg(id) : QString())));
        }
        q.finish();
        own.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("office-own"));
    // ODBC can lead to databases with different SQL, so the dialect is named separately from the
    // driver.
    writeIni(
        QStringLiteral("[Database]\nDriver=odbc\nDatabase=\"DRIVER={SQLite3};Database=%1; Timeout=10000\"\n"
                       "Dialect=SQLite\n")
            .arg(path));

    globals().gUserName = QStringLiteral("Dana");
    RecordingWindows windows;
    nuvro::alarms::showDueAlarms(windows);

    // Twelve actions are due: 1, 2 and 10 to 19. Action 3 is done and 4 is a second late; the
    // limit of ten then cuts off 18 and 19.
    EXPECT_EQ(ids(windows), (QList<qint32>{1, 2, 10, 11, 12, 13, 14, 15, 16, 17}));
    EXPECT_EQ(globals().gJumper, nullptr);
}

} // namespace
