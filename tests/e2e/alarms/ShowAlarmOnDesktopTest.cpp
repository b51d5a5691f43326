#include "CompositorSession.h"
#include "ScreenReaderWatch.h"
#include "VirtualDesktop.h"
#include "platform/dataaccess/OfficeSchema.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <tuple>

namespace {

template <class Desktop>
QString runOn(const Desktop& desktop, const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessEnvironment(desktop.environment());
    p.start(program, args);
    p.waitForFinished(5000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// Ids of the mapped windows of NuvroAlerts.
template <class Desktop> QStringList programWindowIds(const Desktop& desktop) {
    return runOn(desktop, QStringLiteral("xdotool"),
                 {"search", "--onlyvisible", "--classname", "NuvroAlerts"})
        .split(u'\n', Qt::SkipEmptyParts);
}

// Geometries of the mapped windows of NuvroAlerts.
template <class Desktop> QList<QRect> programWindows(const Desktop& desktop) {
    QList<QRect> found;
    for (const QString& id : programWindowIds(desktop)) {
        const QString info = runOn(desktop, QStringLiteral("xwininfo"), {"-id", id});
        const auto field = [&info](const char* name) {
            const qsizetype at = info.indexOf(QLatin1String(name));
            return at < 0 ? -1 : info.mid(at + qstrlen(name)).section(u'\n', 0, 0).trimmed().toInt();
        };
        found.append(QRect(field("Absolute upper-left X:"), field("Absolute upper-left Y:"), field("Width:"),
                           field("Height:")));
    }
    return found;
}

// Waits until `count` windows are mapped and have stopped moving; returns them.
template <class Desktop> QList<QRect> windowsAtRest(const Desktop& desktop, int count) {
    QList<QRect> last;
    int still = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000 && still < 5) {
        const QList<QRect> now = programWindows(desktop);
        still = (now.size() == count && now == last) ? still + 1 : 0;
        last = now;
        QThread::msleep(50);
    }
    return last;
}

// The id of the window that has the keyboard.
template <class Desktop> QString focusedWindow(const Desktop& desktop) {
    return runOn(desktop, QStringLiteral("xdotool"), {"getwindowfocus"}).trimmed();
}

// Waits up to timeoutMs for done() to hold; whether it did.
bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs) {
        QThread::msleep(50);
    }
    return done();
}

// Keys to the alarm that has the keyboard: Space ticks the done box; Tab goes to the list, the
// arrows walk it to "in 5 minutes"; Tab goes to OK, and Return presses it. Returns once the
// window has gone and `left` windows remain.
template <class Desktop> void answerDoneInFiveMinutes(const Desktop& desktop, qsizetype left) {
    runOn(desktop, QStringLiteral("xdotool"),
          {"key", "--delay", "60", "space", "Tab", "Down", "Down", "Down", "Up", "Tab", "Return"});
    waitUntil([&] { return programWindows(desktop).size() == left; }, 10000);
}

class ShowAlarmOnDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        ASSERT_TRUE(QFile::copy(qEnvironmentVariable("NUVRO_BIN_DIR") + QStringLiteral("/NuvroAlerts"),
                                file("NuvroAlerts")));
        // The office application's folder holds a stand-in killer that only records its call,
        // so no real killer ends the programs of other tests.
        QDir(m_folder.path()).mkdir(QStringLiteral("office"));
        QFile killer(file("office/OrvKillProc"));
        ASSERT_TRUE(killer.open(QIODevice::WriteOnly));
        killer.write(QStringLiteral("#!/bin/sh\necho \"$@\" >> \"%1\"\n").arg(file("killer.log")).toUtf8());
        killer.setPermissions(killer.permissions() | QFileDevice::ExeOwner);
        QFile ini(file("office.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[Database]\nDatabase=office.db\n[Folders]\nDirAppPath=%1\n")
                      .arg(file("office"))
                      .toUtf8());
        ini.close();

        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        db.setDatabaseName(file("office.db"));
        ASSERT_TRUE(db.open());
        nuvro::data::createOfficeSchema(db);
        const QString yesterday = QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
        exec("INSERT INTO tblBankActKind VALUES (6, 6, 'Meeting')");
        for (int id = 1; id <= 3; ++id) {
            exec(QStringLiteral(
                     "INSERT INTO tblCaseAct (ActID, ActKindID, Lsender, LReciver, ActTeur, ActDoneFlag, "
                     "ActAlarm, ActAlarmDate, ActAlarmTime) VALUES (%1, 6, 'dana', 'rina', 'act %1', 0, "
                     "1, '%2', '0%1:00:00')")
                     .arg(id)
                     .arg(yesterday));
        }
    }

    void TearDown() override {
        QSqlDatabase::database(QStringLiteral("fixture"), false).close();
        QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    }

    QString file(const QString& name) const { return QDir(m_folder.path()).filePath(name); }

    // ShowAlarm for dana on the desktop, with this office.
    template <class Desktop> void startAlarms(const Desktop& desktop, QProcess& run) const {
        startAlarms(run, desktop.environment());
    }
    void startAlarms(QProcess& run, QProcessEnvironment env) const {
        env.insert(QStringLiteral("ORV_NUVRO_JUMPER_INI"), file("office.ini"));
        run.setProcessEnvironment(env);
        run.start(file("NuvroAlerts"), {QStringLiteral("ShowAlarm;dana")});
    }

    void exec(const QString& sql) {
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("fixture")));
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    }

    QList<int> alarmsOn() {
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("fixture")));
        q.exec(QStringLiteral("SELECT ActID FROM tblCaseAct WHERE ActAlarm = 1 ORDER BY ActID"));
        QList<int> ids;
        while (q.next()) {
            ids << q.value(0).toInt();
        }
        return ids;
    }

    // ActDoneFlag, ActAlarm and the alarm's moment of one action.
    std::tuple<int, int, QDateTime> answerOf(int actId) {
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("fixture")));
        q.exec(QStringLiteral(
                   "SELECT ActDoneFlag, ActAlarm, ActAlarmDate || ' ' || ActAlarmTime FROM tblCaseAct "
                   "WHERE ActID = %1")
                   .arg(actId));
        if (!q.next()) {
            return {};
        }
        return {q.value(0).toInt(), q.value(1).toInt(),
                QDateTime::fromString(q.value(2).toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"))};
    }

    // Starts the alarms and waits for their three windows at rest: their places and window ids.
    // None of them may have taken the keyboard by itself.
    template <class Desktop>
    void waitForThreeAlarms(const Desktop& desktop, QProcess& run, QList<QRect>& windows,
                            QStringList& ids) const {
        startAlarms(desktop, run);
        windows = windowsAtRest(desktop, 3);
        ASSERT_EQ(windows.size(), 3) << "stderr: " << run.readAllStandardError().toStdString();
        ids = programWindowIds(desktop);
        EXPECT_FALSE(ids.contains(focusedWindow(desktop))) << "an alarm took the keyboard by itself";
    }

    QStringList killerCalls() const {
        QFile log(file("killer.log"));
        return log.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts)
                   : QStringList();
    }

private:
    QTemporaryDir m_folder;
};

TEST_F(ShowAlarmOnDesktop, WindowsAppearOkWritesEachAnswerAndTheLastCloseStartsTheKiller) {
    nuvro::testenv::VirtualDesktop desktop;
    ASSERT_TRUE(desktop.start()) << desktop.error().toStdString();

    QProcess run;
    startAlarms(desktop, run);
    ASSERT_TRUE(run.waitForStarted());

    QList<QRect> windows = windowsAtRest(desktop, 3);
    ASSERT_EQ(windows.size(), 3) << "stderr: " << run.readAllStandardError().toStdString();
    // All three rest in the same corner, twice the alert's height, above the panel.
    for (const QRect& w : windows) {
        EXPECT_EQ(w, windows.first());
    }
    EXPECT_EQ(windows.first().size(), QSize(239, 316));
    EXPECT_EQ(windows.first().right() + 1, desktop.screenWidth());
    EXPECT_LE(windows.first().bottom() + 1, desktop.screenHeight() - desktop.panelHeight());

    // OK lies 100 twips above the bottom: 240, 4145, 1695 x 495 twips, 15 twips a pixel.
    const QPoint ok = windows.first().topLeft() + QPoint((240 + 1695 / 2) / 15, (4145 + 495 / 2) / 15);
    const QList<QList<int>> stillOn = {{1, 2}, {1}, {}}; // the latest window lies on top
    for (int i = 0; i < 3; ++i) {
        runOn(desktop, QStringLiteral("xdotool"),
              {"mousemove", QString::number(ok.x()), QString::number(ok.y()), "click", "1"});
        EXPECT_TRUE(waitUntil([&] { return programWindows(desktop).size() == 2 - i; }, 10000));
        EXPECT_EQ(alarmsOn(), stillOn[i]);
        if (i < 2) {
            EXPECT_TRUE(killerCalls().isEmpty());
        }
    }

    // The stand-in killer ends nothing; the run then ends by itself, being idle.
    ASSERT_TRUE(run.waitForFinished(15000)) << "the run did not end";
    EXPECT_EQ(run.exitCode(), 0);
    EXPECT_EQ(killerCalls(), QStringList{QStringLiteral("NuvroAlerts")});
}

TEST_F(ShowAlarmOnDesktop, AClickIntoAnAlarmLetsTheKeyboardFinishIt) {
    nuvro::testenv::VirtualDesktop desktop;
    ASSERT_TRUE(desktop.start()) << desktop.error().toStdString();
    QProcess run;
    QList<QRect> windows;
    QStringList ours;
    ASSERT_NO_FATAL_FAILURE(waitForThreeAlarms(desktop, run, windows, ours));
    const auto focus = [&] { return focusedWindow(desktop); };

    // A click on the title line of the window on top (action 3), away from every control.
    const QPoint title = windows.first().topLeft() + QPoint(100, 10);
    runOn(desktop, QStringLiteral("xdotool"),
          {"mousemove", QString::number(title.x()), QString::number(title.y()), "click", "1"});
    ASSERT_TRUE(waitUntil([&] { return ours.contains(focus()); }, 5000))
        << "the clicked alarm did not take the keyboard";

    const QDateTime before = QDateTime::currentDateTime();
    answerDoneInFiveMinutes(desktop, 2);
    EXPECT_EQ(programWindows(desktop).size(), 2);
    const auto [done, alarm, when] = answerOf(3);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(alarm, 1);
    EXPECT_GE(when, before.addSecs(5 * 60 - 2));
    EXPECT_LE(when, QDateTime::currentDateTime().addSecs(5 * 60 + 2));
    EXPECT_EQ(alarmsOn(), (QList<int>{1, 2, 3}));
    EXPECT_EQ(std::get<0>(answerOf(2)), 0); // the others keep theirs

    // Return from the list, with the box left as it was: "do not alert again".
    const QRect next = programWindows(desktop).value(0);
    runOn(desktop, QStringLiteral("xdotool"),
          {"mousemove", QString::number(next.x() + 100), QString::number(next.y() + 10), "click", "1"});
    waitUntil([&] { return ours.contains(focus()); }, 5000);
    runOn(desktop, QStringLiteral("xdotool"), {"key", "--delay", "60", "Tab", "Return"});
    waitUntil([&] { return programWindows(desktop).size() == 1; }, 10000);
    EXPECT_EQ(alarmsOn(), (QList<int>{1, 3}));
    run.kill();
    run.waitForFinished();
}

TEST_F(ShowAlarmOnDesktop, AltTabReachesAWaitingAlarmAndKeysAloneAnswerIt) {
    nuvro::testenv::VirtualDesktop desktop;
    ASSERT_TRUE(desktop.start()) << desktop.error().toStdString();
    QProcess run;
    QList<QRect> windows;
    QStringList ours;
    ASSERT_NO_FATAL_FAILURE(waitForThreeAlarms(desktop, run, windows, ours));
    const auto focus = [&] { return focusedWindow(desktop); };

    // The window manager lists each waiting alarm and keeps it above the others.
    const QString clients = runOn(desktop, QStringLiteral("xprop"), {"-root", "_NET_CLIENT_LIST"});
    for (const QString& id : ours) {
        EXPECT_TRUE(clients.contains(QStringLiteral("0x%1").arg(id.toULongLong(), 0, 16)))
            << clients.toStdString();
        EXPECT_TRUE(runOn(desktop, QStringLiteral("xprop"), {"-id", id, "_NET_WM_STATE"})
                        .contains(QLatin1String("_NET_WM_STATE_ABOVE")));
    }

    // Keys only, no pointer: Alt+Tab to an alarm, Space ticks the done box, Tab to the list, the
    // arrows to "in 5 minutes", Tab to OK, Return.
    runOn(desktop, QStringLiteral("xdotool"), {"key", "alt+Tab"});
    ASSERT_TRUE(waitUntil([&] { return ours.contains(focus()); }, 5000)) << "Alt+Tab did not reach an alarm";
    const QDateTime before = QDateTime::currentDateTime();
    answerDoneInFiveMinutes(desktop, 2);
    EXPECT_EQ(programWindows(desktop).size(), 2);

    // Exactly one action got the answer: done, its alarm moved five minutes on.
    QList<int> answered;
    for (int id = 1; id <= 3; ++id) {
        const auto [done, alarm, when] = answerOf(id);
        if (done == 1) {
            answered << id;
            EXPECT_EQ(alarm, 1);
            EXPECT_GE(when, before.addSecs(5 * 60 - 2));
            EXPECT_LE(when, QDateTime::currentDateTime().addSecs(5 * 60 + 2));
        }
    }
    EXPECT_EQ(answered.size(), 1);
    run.kill();
    run.waitForFinished();
}

TEST_F(ShowAlarmOnDesktop, AScreenReaderHearsEachAlarmOnceWithItsNamedControls) {
    nuvro::testenv::VirtualDesktop desktop({QStringLiteral("--a11y")});
    ASSERT_TRUE(desktop.start()) << desktop.error().toStdString();
    nuvro::testenv::ScreenReaderWatch watch;
    ASSERT_TRUE(watch.start(desktop)) << watch.error().toStdString();
    QProcess run;
    startAlarms(run, nuvro::testenv::ScreenReaderWatch::programEnvironment(desktop));

    ASSERT_EQ(watch.waitForWindows(3).size(), 3) << "stderr: " << run.readAllStandardError().toStdString();
    // Once in place the windows are handed to the window manager; that is no second appearance.
    ASSERT_EQ(windowsAtRest(desktop, 3).size(), 3);
    const QList<QJsonObject> shown = watch.waitForWindows(4, 1000);
    EXPECT_EQ(shown.size(), 3);

    QStringList actions;
    QStringList names;
    for (const QJsonObject& window : shown) {
        EXPECT_EQ(window["role"].toString(), QStringLiteral("notification"));
        names << window["name"].toString();
        const QString description = window["description"].toString();
        actions << description.section(u'\n', 1, 1);
        // The message's lines as the caller broke them, each as drawn.
        EXPECT_TRUE(window["text"].toString().startsWith(description.section(u'\n', 0, 1)))
            << window["text"].toString().toStdString();

        using W = nuvro::testenv::ScreenReaderWatch;
        const QList<QJsonObject> boxes = W::find(window, QStringLiteral("check box"));
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes.first()["name"].toString(), QStringLiteral(u"דגל סיום מטלה"));
        const QList<QJsonObject> lists = W::find(window, QStringLiteral("combo box"));
        ASSERT_EQ(lists.size(), 1);
        EXPECT_EQ(lists.first()["name"].toString(), QStringLiteral(u"אל תתריע שוב"));
        const QList<QJsonObject> entries = W::find(lists.first(), QStringLiteral("list item"));
        ASSERT_EQ(entries.size(), 14);
        EXPECT_EQ(entries.last()["name"].toString(), QStringLiteral(u"התרע בעוד שבוע"));
        QStringList buttons;
        for (const QJsonObject& button : W::find(window, QStringLiteral("push button"))) {
            buttons << button["name"].toString();
        }
        buttons.sort();
        EXPECT_EQ(buttons, (QStringList{QStringLiteral("OK"), QStringLiteral(u"סגור")}));
    }
    actions.sort();
    EXPECT_EQ(actions, (QStringList{"act 1", "act 2", "act 3"}));
    // Each named by its own action, as the window lists name it.
    names.sort();
    EXPECT_EQ(names, (QStringList{"Meeting: act 1", "Meeting: act 2", "Meeting: act 3"}));
    run.kill();
    run.waitForFinished();
}

// One of the desktops offices run, with the program as an X client and keys through the desktop's
// own input (under XWayland, XTEST keys never reach the compositor's Alt+Tab).
class DesktopUnderTest {
public:
    explicit DesktopUnderTest(const std::string& name) {
        if (name == "GnomeShell") {
            m_compositor =
                std::make_unique<nuvro::testenv::CompositorSession>(nuvro::testenv::CompositorSession::Gnome);
        } else if (name == "KWin") {
            m_compositor =
                std::make_unique<nuvro::testenv::CompositorSession>(nuvro::testenv::CompositorSession::Kwin);
        } else {
            m_openbox = std::make_unique<nuvro::testenv::VirtualDesktop>();
        }
    }

    bool installed() const { return m_openbox || m_compositor->installed(); }
    bool start() { return m_openbox ? m_openbox->start() : m_compositor->start(); }
    QString error() const { return m_openbox ? m_openbox->error() : m_compositor->error(); }
    QProcessEnvironment environment() const {
        return m_openbox ? m_openbox->environment() : m_compositor->environment();
    }

    // Keys by their short names: "alt+tab", "alt+grave", "space", "tab", "down", "up", "return".
    bool keys(const QStringList& keys) const {
        if (m_compositor) {
            return m_compositor->keys(keys);
        }
        QStringList xdotool{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80")};
        for (QString key : keys) {
            key.replace(QLatin1String("tab"), QLatin1String("Tab"))
                .replace(QLatin1String("return"), QLatin1String("Return"));
            key.replace(QLatin1String("down"), QLatin1String("Down"))
                .replace(QLatin1String("up"), QLatin1String("Up"));
            xdotool << key;
        }
        return QProcess::execute(
                   QStringLiteral("env"),
                   QStringList{QStringLiteral("DISPLAY=") + environment().value(QStringLiteral("DISPLAY")),
                               QStringLiteral("xdotool")} +
                       xdotool) == 0;
    }

private:
    std::unique_ptr<nuvro::testenv::VirtualDesktop> m_openbox;
    std::unique_ptr<nuvro::testenv::CompositorSession> m_compositor;
};

// A window id as the X tools print it, hexadecimal or decimal.
quint64 windowId(const QString& text) {
    return text.trimmed().toULongLong(nullptr, 0);
}

// The windows a root property lists (_NET_ACTIVE_WINDOW, _NET_CLIENT_LIST_STACKING), bottom first.
QList<quint64> rootWindows(const DesktopUnderTest& desktop, const char* property) {
    const QString line = runOn(desktop, QStringLiteral("xprop"), {"-root", property});
    QList<quint64> ids;
    for (const QString& id : line.section(u'#', 1).split(u',', Qt::SkipEmptyParts)) {
        ids << windowId(id);
    }
    return ids;
}

quint64 activeWindow(const DesktopUnderTest& desktop) {
    return rootWindows(desktop, "_NET_ACTIVE_WINDOW").value(0);
}

class AlarmsOnDesktops : public ShowAlarmOnDesktop, public ::testing::WithParamInterface<std::string> {};

TEST_P(AlarmsOnDesktops, StayAboveAFocusedWindowTakeTheKeyboardOnlyByAltTabAndAreToldApart) {
    DesktopUnderTest desktop(GetParam());
    if (!desktop.installed()) {
        GTEST_SKIP() << GetParam() << " is not installed";
    }
    ASSERT_TRUE(desktop.start()) << desktop.error().toStdString();

    // A window that covers the bottom right corner and holds the keyboard, as a user's editor does.
    QProcess xterm;
    xterm.setProcessEnvironment(desktop.environment());
    xterm.start(QStringLiteral("xterm"), {"-geometry", "100x40-0-0"});
    quint64 editor = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            editor = windowId(
                runOn(desktop, QStringLiteral("xdotool"), {"search", "--onlyvisible", "--class", "xterm"})
                    .section(u'\n', 0, 0));
            return editor != 0 && activeWindow(desktop) == editor;
        },
        15000))
        << "the covering window did not take the keyboard";

    QProcess run;
    QList<QRect> windows;
    QStringList ours;
    ASSERT_NO_FATAL_FAILURE(waitForThreeAlarms(desktop, run, windows, ours));
    QList<quint64> alarms;
    for (const QString& id : ours) {
        alarms << windowId(id);
    }

    // Above the covering window, which keeps the keyboard; each named by its own action.
    EXPECT_EQ(activeWindow(desktop), editor) << "an alarm took the keyboard by itself";
    const QList<quint64> stacking = rootWindows(desktop, "_NET_CLIENT_LIST_STACKING");
    QStringList names;
    for (const QString& id : ours) {
        const QString state = runOn(desktop, QStringLiteral("xprop"), {"-id", id, "_NET_WM_STATE"});
        EXPECT_TRUE(state.contains(QLatin1String("_NET_WM_STATE_ABOVE"))) << state.toStdString();
        EXPECT_GT(stacking.indexOf(windowId(id)), stacking.indexOf(editor))
            << "an alarm lies below the editor";
        names << runOn(desktop, QStringLiteral("xprop"), {"-id", id, "_NET_WM_NAME"}).section(u'"', 1, -2);
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Meeting: act 1"), QStringLiteral("Meeting: act 2"),
                                  QStringLiteral("Meeting: act 3")}));

    // Three runs in a row, from the editor: Alt+Tab reaches an alarm (on GNOME, Alt with the key
    // above Tab then walks to another one), and keys alone answer it.
    QList<int> answered;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        if (activeWindow(desktop) != editor) {
            // Some window managers hand the keyboard to the program's next window after a close.
            runOn(desktop, QStringLiteral("xdotool"), {"windowactivate", QString::number(editor)});
            ASSERT_TRUE(waitUntil([&] { return activeWindow(desktop) == editor; }, 5000));
        }
        ASSERT_TRUE(desktop.keys({QStringLiteral("alt+tab")}));
        ASSERT_TRUE(waitUntil([&] { return alarms.contains(activeWindow(desktop)); }, 5000))
            << "Alt+Tab did not give an alarm the keyboard";
        if (GetParam() == "GnomeShell" && round == 1) {
            const quint64 first = activeWindow(desktop);
            ASSERT_TRUE(desktop.keys({QStringLiteral("alt+grave")}));
            EXPECT_TRUE(waitUntil(
                [&] { return alarms.contains(activeWindow(desktop)) && activeWindow(desktop) != first; },
                5000))
                << "Alt with the key above Tab did not reach another alarm";
        }
        const QDateTime before = QDateTime::currentDateTime();
        ASSERT_TRUE(desktop.keys({"space", "tab", "down", "down", "down", "up", "tab", "return"}));
        ASSERT_TRUE(waitUntil([&] { return programWindows(desktop).size() == 2 - round; }, 10000))
            << "the keys did not answer the alarm";
        for (int id = 1; id <= 3; ++id) {
            const auto [done, alarm, when] = answerOf(id);
            if (done == 1 && !answered.contains(id)) {
                answered << id;
                EXPECT_EQ(alarm, 1);
                EXPECT_GE(when, before.addSecs(5 * 60 - 2));
                EXPECT_LE(when, QDateTime::currentDateTime().addSecs(5 * 60 + 2));
            }
        }
        EXPECT_EQ(answered.size(), round + 1);
    }
    ASSERT_TRUE(run.waitForFinished(15000)) << "the run did not end";
    xterm.kill();
    xterm.waitForFinished();
}

INSTANTIATE_TEST_SUITE_P(Desktops, AlarmsOnDesktops, ::testing::Values("Openbox", "GnomeShell", "KWin"),
                         [](const ::testing::TestParamInfo<std::string>& desktop) { return desktop.param; });

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
