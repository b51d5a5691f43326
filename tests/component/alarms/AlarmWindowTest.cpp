/*
 * Drives real alarm windows against a test office database and checks both what the user sees and
 * what is written back. display() opens a window for an action, the tests work its controls, and
 * the outcome is read from the database columns, the window's visibility and the recorded logs. A
 * fixed clock makes the snooze times exact. The open windows are shared state: the killer starts
 * only when the last one goes, so the order in which a test closes them matters.
 */
#include "AlarmOffice.h"
#include "alarms/frmAlarm.h"
#include "platform/clock/Clock.h"

#include <QMouseEvent>

using alarmtest::Act;
using nuvro::alarms::frmAlarm;

namespace {

class AlarmWindow : public alarmtest::AlarmOffice {
protected:
    void SetUp() override {
        AlarmOffice::SetUp();
        nuvro::Clock::install(&m_clock);
    }
    void TearDown() override {
        // The clock is installed by address and is a member of this fixture, so it must be taken
        // out before the fixture is destroyed.
        nuvro::Clock::install(nullptr);
        for (auto* w : nuvro::popups::PopupWindow::windows()) {
            delete w;
        }
        AlarmOffice::TearDown();
    }

    // No row has to exist for actId; tests that write no answer pass numbers they never added. The
    // caller does not delete the window, TearDown does.
    frmAlarm* display(qint32 actId) {
        auto* w = new frmAlarm();
        w->mActID = actId;
        w->DisplayAlarm(QStringLiteral("act %1").arg(actId), QStringLiteral(u"Tarvo          תזכורת "), -1,
                        false, false, true);
        return w;
    }

    static void clickMessage(frmAlarm* w) {
        const QPointF at(5, 5);
        QMouseEvent press(QEvent::MouseButtonPress, at, w->PicLbl()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        // A release names the left button as its cause but reports no button as still held, which
        // is how Qt describes the end of a click.
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->PicLbl()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w->PicLbl(), &press);
        QCoreApplication::sendEvent(w->PicLbl(), &release);
    }

    // 23:58:30 on 5 March: five minutes on is past midnight.
    nuvro::FixedClock m_clock{QDateTime(QDate(2026, 3, 5), QTime(23, 58, 30))};
};

TEST_F(AlarmWindow, AFreshWindowOffersTheSnoozeListBetweenTheMessageAndOk) {
    frmAlarm* w = display(1);
    QComboBox* list = w->CmbNewAlert();
    ASSERT_EQ(list->count(), 14);
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_EQ(list->currentText(), QStringLiteral(u"אל תתריע שוב"));
    EXPECT_EQ(list->currentData().toInt(), 0);
    EXPECT_EQ(list->itemData(9).toInt(), 1440);
    EXPECT_EQ(list->itemData(13).toInt(), 10080);
    ASSERT_TRUE(w->cmdOK()->isVisible());
    EXPECT_TRUE(w->chkTask()->isVisible());

    // The check box sits 50 twips (about 3 pixels) above the message area's inner bottom edge.
    const QRect pic = w->PicLbl()->geometry();
    const QRect box = w->chkTask()->geometry(); // in the message area's coordinates
    EXPECT_EQ(w->chkTask()->parentWidget(), w->PicLbl());
    EXPECT_GE(box.top(), 0);
    // QRect::bottom() is the last pixel row inside the rectangle, hence the + 1. 50 / 15.0 is
    // 3.33, so the tolerance of 1 accepts a gap of 3 or 4 pixels.
    EXPECT_NEAR(pic.height() - (box.bottom() + 1), 50 / 15.0, 1);
    // The list lies just below the message area, above the OK button.
    const QRect combo = list->geometry();
    EXPECT_GT(combo.top(), pic.bottom());
    // A difference of 1 means the two touch, so 1 to 3 leaves at most two free pixel rows between
    // them.
    EXPECT_LE(combo.top() - pic.bottom(), 3);
    EXPECT_LT(combo.bottom(), w->cmdOK()->geometry().top());
    EXPECT_EQ(w->height(), 4740 / 15);
}

TEST_F(AlarmWindow, OkWritesTheAnswerAndTheLastWindowToCloseStartsTheKiller) {
    add({.id = 5});
    add({.id = 6});
    frmAlarm* snoozed = display(5);
    frmAlarm* off = display(6);

    snoozed->CmbNewAlert()->setCurrentIndex(2); // five minutes
    snoozed->chkTask()->setChecked(true);
    snoozed->cmdOK()->click();
    EXPECT_FALSE(snoozed->isVisible());
    EXPECT_EQ(column(5, "ActAlarm").toInt(), 1);
    EXPECT_EQ(column(5, "ActDoneFlag").toInt(), 1);
    // 23:58:30 plus five minutes is 00:03:30, so the date has to move to 6 March together with the
    // time.
    EXPECT_EQ(column(5, "ActAlarmDate").toString(), "2026-03-06");
    EXPECT_EQ(column(5, "ActAlarmTime").toString(), "00:03:30");
    EXPECT_TRUE(recorded("killer.log", 0).isEmpty()); // the other window is still on screen

    off->cmdOK()->click(); // "do not alert again", box clear
    EXPECT_FALSE(off->isVisible());
    EXPECT_EQ(column(6, "ActAlarm").toInt(), 0);
    EXPECT_EQ(column(6, "ActDoneFlag").toInt(), 0);
    // Turning the alarm off clears ActAlarm but leaves the alarm's date and time as they were.
    EXPECT_EQ(column(6, "ActAlarmDate").toString(), "2026-03-05");
    EXPECT_EQ(column(6, "ActAlarmTime").toString(), "09:00:00");
    EXPECT_EQ(recorded("killer.log", 1), QStringList{"NuvroAlerts"});
}

TEST_F(AlarmWindow, OkWithoutADatabaseBringsTheAnswerBackOnScreen) {
    add({.id = 5});
    frmAlarm* w = display(5);
    w->CmbNewAlert()->setCurrentIndex(3);
    // Kept so that the same window can be pointed back at the working database further down.
    const QByteArray goodIni = qgetenv("ORV_NUVRO_JUMPER_INI");
    writeIni(QStringLiteral("[Database]\nDriver=sqlite\nDatabase=no such folder/office.db\n"),
             "unreachable.ini");
    w->cmdOK()->click();
    EXPECT_TRUE(w->isVisible());
    // The choice must survive the failed write, since the second click on OK sends it again
    // without the user choosing anew.
    EXPECT_EQ(w->CmbNewAlert()->currentIndex(), 3);
    EXPECT_EQ(column(5, "ActAlarmTime").toString(), "09:00:00");
    EXPECT_EQ(nuvro::globals().gJumper, nullptr);

    // Once the database is back, the same window writes the answer and goes.
    qputenv("ORV_NUVRO_JUMPER_INI", goodIni);
    w->cmdOK()->click();
    EXPECT_FALSE(w->isVisible());
    // Entry 3 is ten minutes: 23:58:30 becomes 00:08:30.
    EXPECT_EQ(column(5, "ActAlarmTime").toString(), "00:08:30");
    EXPECT_EQ(recorded("killer.log", 1), QStringList{"NuvroAlerts"});
}

TEST_F(AlarmWindow, ClosingWritesNothingAndOnlyTheLastCloseStartsTheKiller) {
    add({.id = 5});
    frmAlarm* first = display(5);
    // Action 6 has no row, which does not matter here because closing writes no answer.
    frmAlarm* second = display(6);
    first->close(); // the close image
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(column(5, "ActAlarm").toInt(), 1);
    EXPECT_TRUE(recorded("killer.log", 0).isEmpty());
    second->close();
    EXPECT_EQ(recorded("killer.log", 1), QStringList{"NuvroAlerts"});
}

TEST_F(AlarmWindow, EachClickOnTheMessageAsksTheOfficeToOpenTheAction) {
    frmAlarm* w = display(42);
    clickMessage(w);
    clickMessage(w);
    EXPECT_EQ(recorded("opened.log", 2), (QStringList{"42", "42"}));
    EXPECT_TRUE(w->isVisible());

    // Without a database the click does nothing, and says nothing.
    writeIni(QStringLiteral("[Database]\nDriver=sqlite\nDatabase=no such folder/office.db\n"),
             "unreachable.ini");
    clickMessage(w);
    // Still the two records from the earlier clicks; the third click added none.
    EXPECT_EQ(recorded("opened.log", 3, 1000).size(), 2);
}

} // namespace
