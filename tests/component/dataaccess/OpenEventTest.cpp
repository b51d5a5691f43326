/*
 * Checks that OpenEvent starts the program named in the settings file, passes the id as the last
 * argument and involves no shell. A small script takes the program's place and writes its
 * arguments to a file, which the test waits for and compares.
 */
#include "OfficeFolder.h"
#include "platform/dataaccess/NuvroJumper.h"
#include "platform/error/Error.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

using namespace nuvro;
using namespace nuvro::data;

namespace {

class OpenEventTest : public OfficeFolder {
protected:
    // A stand-in for the office application: writes its arguments, one a line, beside itself.
    void SetUp() override {
        OfficeFolder::SetUp();
        QDir(path()).mkdir("office app");
        QFile script(file("office app/open case.sh"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script writes to args.tmp and then renames it, so a reader that finds args.txt finds
        // it complete.
        script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.tmp\"\n"
                     "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args.txt\"\n");
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }

    // Polls for up to 20 seconds, as the script runs in a process of its own. If the file never
    // comes, the result is empty and the comparison fails.
    QString recordedArguments() const {
        QFile args(file("office app/args.txt"));
        QElapsedTimer waited;
        waited.start();
        while (!args.exists() && waited.elapsed() < 20000) {
            QThread::msleep(20);
        }
        return args.open(QIODevice::ReadOnly) ? QString::fromUtf8(args.readAll()) : QString();
    }
};

TEST_F(OpenEventTest, RunsTheHostCommandWithTheActionIdAndNoShell) {
    const QString command =
        '"' + file("office app/open case.sh") + R"cmd(" --open "two words" "$(touch pwned)";x)cmd";
    writeIni(("[Host]\nOpenEventCommand=" + command + " ; the office application\n").toUtf8());
    NuvroJumper jumper(path());
    jumper.Init(true);
    ASSERT_FALSE(jumper.SilentDataConnectError()) << jumper.ConnectErrorText().toStdString();
    // Written as a subtraction because 2147483648 does not fit an int, so the lowest value has no
    // plain int literal.
    jumper.OpenEvent(-2147483647 - 1);
    // The quoted part and the ";x" joined to it form one argument, while " ; the office
    // application" is cut off as a remark. A shell would have run the touch command and split at
    // the semicolon.
    EXPECT_EQ(recordedArguments(), "--open\ntwo words\n$(touch pwned);x\n-2147483648\n");
    EXPECT_FALSE(QFileInfo::exists(file("pwned")));
}

TEST_F(OpenEventTest, NoCommandDoesNothingAndAMissingProgramIsAnError) {
    NuvroJumper jumper(path());
    jumper.Init(true);
    EXPECT_NO_THROW(jumper.OpenEvent(5));

    writeIni(QStringLiteral("[Host]\nOpenEventCommand=%1\n").arg(file("no such program")).toUtf8());
    // A second Init on the same object must read the settings file again for the new command to
    // count.
    jumper.Init(true);
    EXPECT_THROW(jumper.OpenEvent(5), Error);
}

} // namespace
