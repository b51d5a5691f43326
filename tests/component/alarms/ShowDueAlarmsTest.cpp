#include "alarms/ShowDueAlarms.h"

#include "AlarmOffice.h"
#include "alarms/DueAlarms.h"
#include "alarms/frmAlarm.h"
#include "platform/clock/Clock.h"
#include "platform/error/Error.h"

using alarmtest::Act;
using nuvro::globals;

namespace {

struct Opened {
    qint32 actId;
    QString message;
    QString subject;
    bool taskDone;
};

// Records the windows the query would open; `shown` plays the visible windows of the run.
class RecordingWindows : public nuvro::alarms::AlarmWindows {
public:
    QList<qint32> shown;
    QList<Opened> opened;
    bool showing(qint32 actId) const override { return shown.contains(actId); }
    void open(qint32 actId, const QString& mMsg, const QString& sSubject, bool taskDone) override {
        opened.append({actId, mMsg, sSubject, taskDone});
    }
};

class ShowDueAlarms : public alarmtest::AlarmOffice {
protected:
    void SetUp() override {
        AlarmOffice::SetUp();
        nuvro::Clock::install(&m_clock);
        globals().gUserName = QStringLiteral("dana");
        globals().gFunc = std::make_shared<int>(1);
    }
    void TearDown() override {
        nuvro::Clock::install(nullptr);
        for (auto* w : nuvro::popups::PopupWindow::windows()) {
            delete w;
        }
        AlarmOffice::TearDown();
    }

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
        add({.id = 200 + i, .time = QTime(11, 59 - i).toString(QStringLiteral("HH:mm:ss"))});
    }
    exec("INSERT INTO tblCustomer VALUES (1, 'Cohen', NULL)");
    exec("INSERT INTO tblCase VALUES (1, 'C-17', 1)");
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
    EXPECT_FALSE(task.taskDone);
    EXPECT_EQ(globals().gJumper, nullptr);
    EXPECT_NE(globals().gFunc, nullptr);
}

TEST_F(ShowDueAlarms, NothingDueOrNoDatabaseShowsNothing) {
    add({.id = 1, .time = "12:00:01"});
    RecordingWindows windows;
    nuvro::alarms::showDueAlarms(windows);
    EXPECT_TRUE(windows.opened.isEmpty());
    EXPECT_EQ(globals().gJumper, nullptr);
    EXPECT_NE(globals().gFunc, nullptr);

    add({.id = 2});
    writeIni(QStringLiteral("[Database]\nDriver=sqlite\nDatabase=no such folder/office.db\n"));
    nuvro::alarms::showDueAlarms(windows);
    EXPECT_TRUE(windows.opened.isEmpty());
    EXPECT_EQ(globals().gJumper, nullptr);
    EXPECT_EQ(globals().gFunc, nullptr);
}

TEST_F(ShowDueAlarms, ARejectedStatementEndsTheRoutineWithAllReleased) {
    add({.id = 1});
    exec("ALTER TABLE tblCase RENAME COLUMN CaseNum TO CaseNo"); // the statement reads CaseNum
    RecordingWindows windows;
    EXPECT_THROW(nuvro::alarms::showDueAlarms(windows), nuvro::Error);
    EXPECT_TRUE(windows.opened.isEmpty());
    EXPECT_EQ(globals().gJumper, nullptr);
}

TEST_F(ShowDueAlarms, RealWindowsAreNotOpenedTwiceForAnActionOnScreen) {
    add({.id = 7, .time = "08:00:00"});
    add({.id = 8, .time = "08:30:00"});
    nuvro::alarms::ShowDueAlarms();
    nuvro::alarms::ShowDueAlarms();

    QList<qint32> shown;
    for (auto* w : nuvro::popups::PopupWindow::windows()) {
        auto* alarm = qobject_cast<nuvro::alarms::frmAlarm*>(w);
        ASSERT_NE(alarm, nullptr);
        EXPECT_TRUE(alarm->isVisible());
        EXPECT_FALSE(alarm->chkTask()->isChecked());
        shown << alarm->mActID;
    }
    EXPECT_EQ(shown, (QList<qint32>{7, 8}));

    // Once a window is closed, its action may be shown again by a later query.
    nuvro::popups::PopupWindow::windows().front()->close();
    nuvro::alarms::ShowDueAlarms();
    EXPECT_EQ(nuvro::popups::PopupWindow::windows().size(), 3);
}

} // namespace
