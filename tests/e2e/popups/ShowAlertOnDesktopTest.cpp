#include "VirtualDesktop.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Runs a command on the desktop and returns its standard output.
QString runOn(const nuvro::testenv::VirtualDesktop& desktop, const QString& program,
              const QStringList& args) {
    QProcess p;
    p.setProcessEnvironment(desktop.environment());
    p.start(program, args);
    p.waitForFinished(5000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// Geometries of the mapped windows of the NuvroAlerts program.
QList<QRect> alertWindows(const nuvro::testenv::VirtualDesktop& desktop) {
    QList<QRect> found;
    const QString ids =
        runOn(desktop, QStringLiteral("xdotool"), {"search", "--onlyvisible", "--classname", "NuvroAlerts"});
    for (const QString& id : ids.split(u'\n', Qt::SkipEmptyParts)) {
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

TEST(ShowAlertOnDesktop, SlidesIntoTheCornerAboveThePanelLeavesAndTheRunEnds) {
    nuvro::testenv::VirtualDesktop desktop;
    ASSERT_TRUE(desktop.start()) << desktop.error().toStdString();

    // The program in a folder of its own: its log and embedded database are made beside it.
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("NuvroAlerts"));
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("NUVRO_BIN_DIR") + QStringLiteral("/NuvroAlerts"), program));

    QProcess run;
    run.setProcessEnvironment(desktop.environment());
    run.start(program, {QStringLiteral("ShowAlert;1;ההודעה נשלחה ללקוח בהצלחה;הודעה;;60")});
    ASSERT_TRUE(run.waitForStarted());

    // Watch the window until it has come and gone.
    QList<QRect> seen;
    QElapsedTimer clock;
    clock.start();
    bool gone = false;
    while (clock.elapsed() < 30000) {
        const QList<QRect> windows = alertWindows(desktop);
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
        QThread::msleep(20);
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
    EXPECT_GE(seen.count(rest), 5) << "the window did not rest there";
    // It came up from below and went back down.
    EXPECT_GT(seen.first().y(), rest.y());
    EXPECT_GT(seen.last().y(), rest.y());

    // With nothing left to show, the run ends by itself.
    ASSERT_TRUE(run.waitForFinished(10000)) << "the run did not end by itself";
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0);
}

} // namespace
