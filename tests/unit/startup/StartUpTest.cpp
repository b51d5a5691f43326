/*
 * Runs StartUp on whole command lines, each test in a temporary program folder, and checks the
 * four things a run leaves behind: the exit status, the recorded verb calls, the activity log and
 * the text on stderr. The fixture's run() passes the folder and the recording targets in and keeps
 * the stderr text for the test to read. Globals are shared by the whole process, so they are reset
 * before each test. Log and calls add up over several runs within one test, while stderrText holds
 * only the last run.
 */
#include "startup/StartUp.h"

#include "common/ActivityLog.h"
#include "common/Globals.h"
#include "common/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace nuvro {
namespace {

// A program folder of its own (log, settings, embedded database) and verbs that only record.
class StartUpRun : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        globals() = {};
        // The link is not recorded, so "openAlert hi||300" reads as message, empty third argument,
        // and the duration that applies when the line gives none.
        targets.openAlert = [this](const QString& m, const QString& s, const QString&, qint32 d) {
            calls << QStringLiteral("openAlert %1|%2|%3").arg(m, s).arg(d);
        };
        targets.showDueAlarms = [this] { calls << "showDueAlarms " + globals().gUserName; };
    }

    int run(const QString& line) {
        testing::internal::CaptureStderr();
        const int status = StartUp(line, dir.path(), targets);
        stderrText = QString::fromStdString(testing::internal::GetCapturedStderr());
        return status;
    }

    // A log that was never created reads as empty, the same as one with nothing in it.
    QByteArray log() const {
        QFile f(activityLogPath(dir.path()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // WriteOnly truncates, so each call replaces the earlier settings completely.
    void writeSettings(const QByteArray& ini) {
        QFile f(dir.filePath(QStringLiteral("OrvNuvroJumper.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ini);
    }

    QTemporaryDir dir;
    VerbTargets targets;
    QStringList calls;
    QString stderrText;
};

// The line holds three decimal digits per character: 083 is S, 059 is the semicolon, and 42 digits
// give the 14 characters that the log shows in plain form.
TEST_F(StartUpRun, EncodedLineCallsTheVerbWithItsArgumentsAndReleasesGFunc) {
    // ShowAlert;1;hi
    EXPECT_EQ(run(QStringLiteral("083104111119065108101114116059049059104105")), exitstatus::Ok);
    EXPECT_EQ(calls, QStringList{"openAlert hi||300"});
    EXPECT_EQ(log(), "COMMAND: ShowAlert;1;hi\r\n");
    EXPECT_EQ(QDir(globals().gDirAppPath), QDir(dir.path()));
    EXPECT_FALSE(globals().gFunc);
    EXPECT_TRUE(stderrText.isEmpty()) << stderrText.toStdString();
}

// The first line has no argument after the verb and the second has eight; neither counts as an
// error for the exit status.
TEST_F(StartUpRun, CountsOutsideOneToSevenAreLoggedAndCallNothing) {
    EXPECT_EQ(run(QStringLiteral("ShowAlarm")), exitstatus::Ok);
    EXPECT_EQ(run(QStringLiteral("ShowAlert;1;2;3;4;5;6;7;8")), exitstatus::Ok);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(log(), "COMMAND: ShowAlarm\r\nCOMMAND: ShowAlert;1;2;3;4;5;6;7;8\r\n");
    EXPECT_TRUE(stderrText.isEmpty());
}

TEST_F(StartUpRun, EmptyLineTouchesNothing) {
    EXPECT_EQ(run(QString()), exitstatus::Ok);
    EXPECT_TRUE(QDir(dir.path()).isEmpty()) << "no log, no database";
}

TEST_F(StartUpRun, UnknownVerbIsReportedAfterTheLogLine) {
    EXPECT_EQ(run(QStringLiteral("ShowAlrm;dana")), exitstatus::BadCommandLine);
    EXPECT_EQ(log(), "COMMAND: ShowAlrm;dana\r\n");
    EXPECT_EQ(stderrText, "NuvroAlerts: there is no verb named \"ShowAlrm\"\n");
    EXPECT_FALSE(globals().gFunc);
}

// The database is checked before any verb, even one that would not use it.
TEST_F(StartUpRun, NoVerbRunsWhenTheDatabaseCannotBeReached) {
    const struct {
        const char* what;
        QByteArray ini;
    } cases[] = {
        {"settings unreadable", "[Database]\nDriver=nosuchdriver\n"},
        {"database cannot be created", "[Database]\nDatabase=no/such/folder/office.db\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeSettings(c.ini);
        EXPECT_EQ(run(QStringLiteral("ShowAlarm;dana")), exitstatus::NoDatabase);
        EXPECT_TRUE(stderrText.startsWith("NuvroAlerts: the office database cannot be reached"))
            << stderrText.toStdString();
        EXPECT_EQ(stderrText.count('\n'), 1);
    }
    EXPECT_TRUE(calls.isEmpty());
    // The reason goes to the activity log too, one line after the command's.
    const QStringList lines = QString::fromLatin1(log()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Two runs with two lines each: 0 and 1 belong to the driver case, 2 and 3 to the folder case.
    ASSERT_EQ(lines.size(), 4) << log().constData();
    EXPECT_EQ(lines[0], "COMMAND: ShowAlarm;dana");
    EXPECT_TRUE(lines[1].startsWith("NuvroAlerts: the office database cannot be reached: Unknown Driver"));
    EXPECT_EQ(lines[2], "COMMAND: ShowAlarm;dana");
    EXPECT_TRUE(lines[3].contains("its folder does not exist"));
}

} // namespace
} // namespace nuvro
