#include "VirtualDesktop.h"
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

using nuvro::testenv::WindowWatcher;

// The program in a folder of its own: its log and embedded database are made beside it.
QString copyProgram(const QTemporaryDir& folder) {
    const QString program = folder.filePath(QStringLiteral("NuvroAlerts"));
    return QFile::copy(qEnvironmentVariable("NUVRO_BIN_DIR") + QStringLiteral("/NuvroAlerts"), program)
               ? program
               : QString();
}

// The program's window once it has stopped moving, or an invalid rectangle.
QRect windowAtRest(WindowWatcher& watcher) {
    QRect last;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000) {
        const QList<QRect> windows = watcher.mappedWindowsOf("NuvroAlerts");
        if (!windows.isEmpty() && windows.first() == last) {
            return last;
        }
        last = windows.isEmpty() ? QRect() : windows.first();
        QThread::msleep(100);
    }
    return {};
}

TEST(ShowAlertOnDesktop, SlidesIntoTheCornerAboveThePanelLeavesAndTheRunEnds) {
    nuvro::testenv::VirtualDesktop desktop;
    ASSERT_TRUE(desktop.start()) << desktop.error().toStdString();

    // The program in a folder of its own: its log and embedded database are made beside it.
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("NuvroAlerts"));
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("NUVRO_BIN_DIR") + QStringLiteral("/NuvroAlerts"), program));

    QProcess run;
    run.setProcessEnvironment(desktop.environment());
    run.start(program, {QStringLiteral("ShowAlert;1;ההודעה נשלחה ללקוח בהצלחה;הודעה;;200")});
    ASSERT_TRUE(run.waitForStarted());

    // Watch the window until it has come and gone.
    WindowWatcher watcher(desktop.display());
    ASSERT_TRUE(watcher.connected());
    QList<QRect> seen;
    QElapsedTimer clock;
    clock.start();
    bool gone = false;
    while (clock.elapsed() < 30000) {
        const QList<QRect> windows = watcher.mappedWindowsOf("NuvroAlerts");
        ASSERT_LE(windows.size(), 1);
        if (!windows.isEmpty()) {
            seen.append(windows.first());
        } else if (!seen.isEmpty()) {
            gone = true;
            break;
        }
        if (run.state() == QProcess::NotRunning) {
            break;
        }
        QThread::msleep(2);
    }
    ASSERT_FALSE(seen.isEmpty()) << "no window appeared; stderr: "
                                 << run.readAllStandardError().toStdString();
    EXPECT_TRUE(gone) << "the window did not leave";

    // At rest: right edge on the screen's right edge, bottom edge on the work area's bottom or
    // up to 99 twips (6 pixels) above it; the panel stays uncovered.
    QRect rest = seen.first();
    for (const QRect& r : seen) {
        if (r.y() < rest.y()) {
            rest = r;
        }
    }
    const int workAreaBottom = desktop.screenHeight() - desktop.panelHeight();
    EXPECT_EQ(rest.size(), QSize(239, 158));
    EXPECT_EQ(rest.right() + 1, desktop.screenWidth());
    EXPECT_LE(rest.bottom() + 1, workAreaBottom);
    EXPECT_GE(rest.bottom() + 1, workAreaBottom - 6);
    EXPECT_GE(seen.count(rest), 3) << "the window did not rest there";
    // It came up from below and went back down.
    EXPECT_GT(seen.first().y(), rest.y());
    EXPECT_GT(seen.last().y(), rest.y());

    // With nothing left to show, the run ends by itself.
    ASSERT_TRUE(run.waitForFinished(10000)) << "the run did not end by itself";
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0);
}

TEST(ShowAlertOnDesktop, StaysAboveAWindowOpenedAndActivatedLater) {
    nuvro::testenv::VirtualDesktop desktop;
    ASSERT_TRUE(desktop.start()) << desktop.error().toStdString();
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("NuvroAlerts"));
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("NUVRO_BIN_DIR") + QStringLiteral("/NuvroAlerts"), program));
    WindowWatcher watcher(desktop.display());
    ASSERT_TRUE(watcher.connected());

    QProcess run; // Duration -2: rests until closed
    run.setProcessEnvironment(desktop.environment());
    run.start(program, {QStringLiteral("ShowAlert;1;message;title;;-2")});
    QElapsedTimer clock;
    clock.start();
    QRect rest;
    while (clock.elapsed() < 30000) {
        const QList<QRect> windows = watcher.mappedWindowsOf("NuvroAlerts");
        if (!windows.isEmpty() && windows.first() == rest) {
            break; // stopped moving
        }
        rest = windows.isEmpty() ? QRect() : windows.first();
        QThread::msleep(100);
    }
    ASSERT_TRUE(rest.isValid()) << "no window came to rest";

    // A managed window over the same corner, which the window manager maps and focuses.
    const int managedBefore = watcher.managedWindowCount();
    QProcess other;
    other.setProcessEnvironment(desktop.environment());
    other.start(
        QStringLiteral("xmessage"),
        {"-geometry", QStringLiteral("400x300+%1+%2").arg(rest.x() - 100).arg(rest.y() - 100), "covering"});
    ASSERT_TRUE(other.waitForStarted());
    bool mapped = false;
    for (int i = 0; i < 300 && !mapped; ++i) {
        mapped = watcher.managedWindowCount() > managedBefore;
        QThread::msleep(50);
    }
    ASSERT_TRUE(mapped) << "the other window did not appear";
    QThread::msleep(500); // let the window manager finish stacking it
    EXPECT_TRUE(watcher.aboveManagedWindows("NuvroAlerts"));

    // The check itself tells a covered pop-up apart.
    watcher.lower(watcher.windowOf("NuvroAlerts"));
    EXPECT_FALSE(watcher.aboveManagedWindows("NuvroAlerts"));

    other.kill();
    other.waitForFinished();
    run.kill();
    run.waitForFinished();
}

} // namespace

namespace {

// Aligned 2 x 2 blocks of an image that are not of one colour: none in a picture blown up from
// one of half the size, many where text is drawn at the full resolution.
int mixedBlocks(const QImage& image) {
    int mixed = 0;
    for (int y = 0; y + 1 < image.height(); y += 2) {
        for (int x = 0; x + 1 < image.width(); x += 2) {
            const QRgb p = image.pixel(x, y);
            if (image.pixel(x + 1, y) != p || image.pixel(x, y + 1) != p || image.pixel(x + 1, y + 1) != p) {
                ++mixed;
            }
        }
    }
    return mixed;
}

TEST(ShowAlertOnDesktop, AtScaleTwoTheWindowDoublesAndItsTextIsDrawnAtTheScreensPixels) {
    nuvro::testenv::VirtualDesktop desktop;
    ASSERT_TRUE(desktop.start()) << desktop.error().toStdString();
    QTemporaryDir folder;
    const QString program = copyProgram(folder);
    ASSERT_FALSE(program.isEmpty());
    WindowWatcher watcher(desktop.display());
    ASSERT_TRUE(watcher.connected());

    QImage shots[2];
    for (const int scale : {1, 2}) {
        QProcessEnvironment env = desktop.environment();
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
        QProcess run; // Duration -2: rests until closed
        run.setProcessEnvironment(env);
        run.start(program, {QStringLiteral("ShowAlert;1;ההודעה נשלחה ללקוח בהצלחה;הודעה;;-2")});
        const QRect rest = windowAtRest(watcher);
        ASSERT_TRUE(rest.isValid()) << "no window came to rest at scale " << scale;
        shots[scale - 1] = watcher.grab(rest);
        run.kill();
        run.waitForFinished();
        ASSERT_FALSE(shots[scale - 1].isNull());
    }
    // The layout in twips holds: every measure doubles.
    EXPECT_EQ(shots[1].size(), shots[0].size() * 2);
    // Text blown up from 1x surfaces would be made of 2 x 2 blocks of one colour. Looked at where
    // only text is drawn: the title line and the inside of the message box (not its frame, a line
    // that the scaled painter draws across blocks anyway).
    const QRect title(5, 2, 200, 20);
    const QRect message(8, 27, 222, 120);
    for (const QRect& text : {title, message}) {
        const QRect doubled(text.topLeft() * 2, text.size() * 2);
        EXPECT_EQ(mixedBlocks(shots[0].copy(text).scaled(doubled.size())), 0); // what the check tells apart
        EXPECT_GT(mixedBlocks(shots[1].copy(doubled)), 100) << "text blown up at " << doubled.y();
    }
}

} // namespace
