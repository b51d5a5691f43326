#include "WaylandSession.h"

#include "WindowWatcher.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using nuvro::testenv::WaylandSession;
using nuvro::testenv::WindowWatcher;

// The pop-up's own green (the window's background around the message box).
constexpr QRgb kPopupGreen = qRgb(30, 120, 30);
// 3585 x 2370 twips at 15 twips a pixel.
constexpr QSize kAlertSize(239, 158);
const QString kAlert = QStringLiteral("ShowAlert;1;ההודעה נשלחה ללקוח בהצלחה;הודעה;;120");

// Where the screenshot shows the pop-up's green: the bounding box of its pixels.
QRect popupIn(const QImage& shot) {
    QRect found;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if ((shot.pixel(x, y) & 0xffffff) == (kPopupGreen & 0xffffff)) {
                found |= QRect(x, y, 1, 1);
            }
        }
    }
    return found;
}

// Keeps what a user sees when a folder is named: a quarter of the screen around the pop-up, at
// full size, kept within the screen (so a pop-up in the corner shows in the corner).
void keepForDocs(const QImage& shot, const QRect& popup, const QString& name) {
    const QString dir = qEnvironmentVariable("NUVRO_SCREENSHOT_DIR");
    if (dir.isEmpty() || !popup.isValid()) {
        return;
    }
    QRect view(QPoint(), shot.size() / 2);
    view.moveCenter(popup.center());
    view.moveLeft(qBound(0, view.left(), shot.width() - view.width()));
    view.moveTop(qBound(0, view.top(), shot.height() - view.height()));
    shot.copy(view).save(QDir(dir).filePath(name));
}

class WaylandSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_program = m_folder.filePath(QStringLiteral("NuvroAlerts"));
        ASSERT_TRUE(
            QFile::copy(qEnvironmentVariable("NUVRO_BIN_DIR") + QStringLiteral("/NuvroAlerts"), m_program));
    }

    // Takes screenshots until the pop-up shows in one; returns that one (null if it never did).
    static QImage shotWithPopup(const WaylandSession& session, QProcess& run) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 20000 && run.state() != QProcess::NotRunning) {
            QImage shot = session.shot();
            if (popupIn(shot).size() == kAlertSize) {
                return shot;
            }
            QThread::msleep(100);
        }
        return {};
    }

    static void expectRunEndsByItself(QProcess& run) {
        ASSERT_TRUE(run.waitForFinished(15000)) << "the run did not end by itself";
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    }

    QTemporaryDir m_folder;
    QString m_program;
};

TEST_F(WaylandSessionTest, WithXWaylandThePopupIsAnX11WindowThatSlidesIntoTheCorner) {
    WaylandSession session;
    ASSERT_TRUE(session.start()) << session.error().toStdString();
    ASSERT_FALSE(session.display().isEmpty());

    QProcess run; // a session's environment: no QT_QPA_PLATFORM, a Wayland display and an X one
    run.setProcessEnvironment(session.environment());
    run.start(m_program, {kAlert});
    ASSERT_TRUE(run.waitForStarted());

    // On X11 the window places itself: it comes up from below and rests in the corner.
    WindowWatcher watcher(session.display());
    ASSERT_TRUE(watcher.connected());
    QList<QRect> seen;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000 && run.state() != QProcess::NotRunning) {
        const QList<QRect> windows = watcher.mappedWindowsOf("NuvroAlerts");
        if (!windows.isEmpty()) {
            seen.append(windows.first());
            if (seen.size() >= 3 && seen.last() == seen[seen.size() - 3]) {
                break; // at rest
            }
        }
        QThread::msleep(20);
    }
    ASSERT_GE(seen.size(), 3) << "no X window appeared; stderr: " << run.readAllStandardError().toStdString();
    const QRect rest = seen.last();
    EXPECT_GT(seen.first().y(), rest.y());
    EXPECT_EQ(rest.size(), kAlertSize);
    EXPECT_EQ(rest.right() + 1, session.screenWidth());
    EXPECT_LE(rest.bottom() + 1, session.screenHeight());
    EXPECT_GE(rest.bottom() + 1, session.screenHeight() - 6);

    // And the compositor shows it there (XWayland hands it on within a frame or two).
    QImage shot;
    for (int i = 0; i < 20 && popupIn(shot) != rest; ++i) {
        QThread::msleep(50);
        shot = session.shot();
    }
    EXPECT_EQ(popupIn(shot), rest);
    keepForDocs(shot, rest, QStringLiteral("wayland-xwayland.png"));
    expectRunEndsByItself(run);
}

TEST_F(WaylandSessionTest, AnExplicitQtPlatformWins) {
    WaylandSession session;
    ASSERT_TRUE(session.start()) << session.error().toStdString();

    QProcess run;
    QProcessEnvironment env = session.environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    run.setProcessEnvironment(env);
    run.start(m_program, {kAlert});

    const QImage shot = shotWithPopup(session, run);
    EXPECT_FALSE(shot.isNull()) << "the pop-up never showed; stderr: "
                                << run.readAllStandardError().toStdString();
    // A Wayland window: X sees none.
    WindowWatcher watcher(session.display());
    ASSERT_TRUE(watcher.connected());
    EXPECT_TRUE(watcher.mappedWindowsOf("NuvroAlerts").isEmpty());
    expectRunEndsByItself(run);
}

TEST_F(WaylandSessionTest, WithoutXThePopupIsAnOrdinaryWindowAndTheRunStillEnds) {
    WaylandSession session{{QStringLiteral("--no-xwayland")}};
    ASSERT_TRUE(session.start()) << session.error().toStdString();
    ASSERT_TRUE(session.display().isEmpty());

    QProcess run;
    run.setProcessEnvironment(session.environment());
    run.start(m_program, {kAlert});
    ASSERT_TRUE(run.waitForStarted());

    // The compositor places it; whole and at its size.
    const QImage shot = shotWithPopup(session, run);
    ASSERT_FALSE(shot.isNull()) << "the pop-up never showed; stderr: "
                                << run.readAllStandardError().toStdString();
    keepForDocs(shot, popupIn(shot), QStringLiteral("wayland-only.png"));
    // Nothing waits on a slide that cannot be seen: the countdown runs out and the window goes.
    expectRunEndsByItself(run);
    // The compositor repaints in its own time once the client has gone.
    QImage after = session.shot();
    for (int i = 0; i < 40 && popupIn(after).isValid(); ++i) {
        QThread::msleep(50);
        after = session.shot();
    }
    EXPECT_FALSE(popupIn(after).isValid());
}

} // namespace
