/*
 * Checks that closing when idle does nothing while a window shows, and otherwise releases global
 * state and starts a separate killer program with the application's own image name. The fixture
 * points the globals at a temporary office folder. A test either installs a script there that
 * records its arguments or leaves it out to reach the error path.
 */
#include "common/CloseAppIfIdle.h"

#include "common/Globals.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

namespace nuvro {
namespace {

// An office folder whose name needs quoting, holding a stand-in killer that records its arguments.
class CloseAppIfIdleTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir(tmp.path()).mkdir(QStringLiteral("office app; $(x)")));
        office = tmp.filePath(QStringLiteral("office app; $(x)"));
        // The globals are shared by the whole process, so values from earlier tests are dropped
        // first.
        globals() = {};
        globals().gDirAppPath = office;
        globals().gFunc = std::make_shared<int>(1);
    }

    void installKiller() {
        QFile f(QDir(office).filePath(killerFileName()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Writes the argument count and then each argument. The rename at the end means args.txt
        // appears only when it is complete.
        f.write("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$(dirname \"$0\")/args.tmp\"\n"
                "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args.txt\"\n");
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }

    // The killer runs on its own, so this polls until its file exists or waitMs has passed. A
    // timeout yields an empty array.
    QByteArray killerArgs(int waitMs) const {
        QFile f(QDir(office).filePath(QStringLiteral("args.txt")));
        const QDeadlineTimer deadline(waitMs);
        while (!f.exists() && !deadline.hasExpired()) {
            QThread::msleep(20);
        }
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir tmp;
    QString office;
};

TEST_F(CloseAppIfIdleTest, AVisibleWindowKeepsTheRunAlive) {
    installKiller();
    // Never shown, so its mere existence must not keep the run alive.
    QWidget hidden;
    QWidget shown;
    shown.show();
    CloseAppIfIdle();
    EXPECT_TRUE(globals().gFunc) << "nothing is released while a window shows";

    shown.hide();
    CloseAppIfIdle();
    EXPECT_FALSE(globals().gFunc);
    EXPECT_FALSE(globals().gJumper);
    EXPECT_EQ(killerArgs(10000), "1\n" + ownImageName().toUtf8() + "\n");
}

// Without installKiller there is nothing to start, yet gFunc is still released.
TEST_F(CloseAppIfIdleTest, AMissingKillerIsOneLineOnStandardError) {
    testing::internal::CaptureStderr();
    CloseAppIfIdle();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("NuvroAlerts: cannot start the process killer"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    EXPECT_FALSE(globals().gFunc);
}

} // namespace
} // namespace nuvro
