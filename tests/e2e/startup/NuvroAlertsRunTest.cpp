#include "common/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace {

// The real program, copied into a program folder of its own: its log and its embedded
// database are created beside the copy (the program's folder is where its file really is).
// The copy's name does not end with "NuvroAlerts", so a process killer that another test starts
// at the same time cannot end these runs.
class ProgramFolder {
public:
    ProgramFolder() {
        const QString bin = qEnvironmentVariable("NUVRO_BIN_DIR");
        EXPECT_FALSE(bin.isEmpty()) << "NUVRO_BIN_DIR is not set";
        program = dir.filePath(QStringLiteral("NuvroAlertsUnderTest"));
        EXPECT_TRUE(QFile::copy(QDir(bin).filePath(QStringLiteral("NuvroAlerts")), program));
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    QByteArray log() const {
        QFile f(path(QStringLiteral("AlertLog.txt")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    void write(const QString& name, const QByteArray& bytes) const {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Changes the environment of a run (after the defaults below) and may start the program
    // through another one (program and its arguments come last).
    struct Launch {
        std::function<void(QProcessEnvironment&)> environment;
        QStringList through;
    };

    // Starts a run; the caller waits for it.
    std::unique_ptr<QProcess> start(const QStringList& args, const Launch& launch = {}) const {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("ORV_NUVRO_JUMPER_INI"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // A runtime folder of its own keeps the toolkit from warning about a missing one.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
        if (launch.environment) {
            launch.environment(env);
        }
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(QDir::tempPath());
        if (launch.through.isEmpty()) {
            p->start(program, args);
        } else {
            p->start(launch.through.front(), launch.through.mid(1) + QStringList{program} + args);
        }
        return p;
    }

    struct Result {
        int status = -1;
        QByteArray err;
        QByteArray out;
    };

    // Runs to the end; a run that has not ended by itself within a minute is a failure.
    Result run(const QStringList& args, const Launch& launch = {}) const {
        auto p = start(args, launch);
        return finish(*p);
    }

    static Result finish(QProcess& p) {
        const bool ended = p.waitForFinished(60000);
        EXPECT_TRUE(ended) << "the run did not end by itself";
        if (!ended) {
            p.kill();
            p.waitForFinished();
        }
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        return {p.exitCode(), p.readAllStandardError(), p.readAllStandardOutput()};
    }

    QTemporaryDir dir;
    QTemporaryDir runtimeDir; // created private to its owner
    QString program;
};

// A Hebrew word and the same as Windows-1255 codes ("hoda'a", a notice).
const QString kHebrew = QStringLiteral("\u05D4\u05D5\u05D3\u05E2\u05D4");
const char* const kHebrewCodes = "228229227242228";
const QByteArray kHebrewBytes("\xE4\xE5\xE3\xF2\xE4");

TEST(NuvroAlertsRun, LogsEveryLineThatDecodesInWindows1255) {
    ProgramFolder folder;
    const struct {
        QStringList args;
        QByteArray logged;
    } runs[] = {
        {{"ShowAlarm"}, "COMMAND: ShowAlarm\r\n"},
        {{"083104111119065108097114109"}, "COMMAND: ShowAlarm\r\n"}, // the same line, encoded
        {{kHebrew + ";1;2;3;4;5;6;7;8"}, "COMMAND: " + kHebrewBytes + ";1;2;3;4;5;6;7;8\r\n"},
        {{QString::fromLatin1(kHebrewCodes)}, "COMMAND: " + kHebrewBytes + "\r\n"},
        {{"7"}, "COMMAND: \r\n"},
        {{"Show", "Alarm"}, "COMMAND: Show Alarm\r\n"}, // pieces of the line joined by blanks
    };
    QByteArray expected;
    for (const auto& r : runs) {
        SCOPED_TRACE(r.args.join(' ').toStdString());
        const auto result = folder.run(r.args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, QByteArray());
        expected += r.logged;
        EXPECT_EQ(folder.log(), expected);
    }
}

TEST(NuvroAlertsRun, EmptyLineEndsAtOnceTouchingNothing) {
    ProgramFolder folder;
    for (const QStringList& args : {QStringList{}, QStringList{""}}) {
        const auto result = folder.run(args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, QByteArray());
    }
    EXPECT_FALSE(QFile::exists(folder.path("AlertLog.txt")));
    EXPECT_FALSE(QFile::exists(folder.path("office.db")));
}

struct BadInput {
    const char* what;
    QString line;
    int status;
    const char* message; // the start of the one line on standard error, after "NuvroAlerts: "
    bool logged = true;  // the line is on record before the failure
    QByteArray ini = {}; // OrvNuvroJumper.ini beside the program
    bool logIsFolder = false;
    bool reasonLogged = false; // the line on standard error is in the activity log too
};

void PrintTo(const BadInput& c, std::ostream* os) {
    *os << c.what;
}

class NuvroAlertsBadInput : public testing::TestWithParam<BadInput> {};

TEST_P(NuvroAlertsBadInput, OneLineOnStandardErrorAndAFailureStatus) {
    const BadInput& c = GetParam();
    ProgramFolder folder;
    if (!c.ini.isEmpty()) {
        folder.write("OrvNuvroJumper.ini", c.ini);
    }
    if (c.logIsFolder) {
        ASSERT_TRUE(QDir(folder.dir.path()).mkdir("AlertLog.txt"));
    }
    const auto result = folder.run({c.line});

    EXPECT_EQ(result.status, c.status);
    EXPECT_TRUE(result.err.startsWith(QByteArray("NuvroAlerts: ") + c.message)) << result.err.toStdString();
    EXPECT_EQ(result.err.count('\n'), 1) << result.err.toStdString();
    EXPECT_TRUE(result.err.endsWith('\n'));
    if (!c.logIsFolder) {
        QByteArray expected = c.logged ? "COMMAND: " + c.line.toUtf8() + "\r\n" : QByteArray();
        if (c.reasonLogged) {
            expected += result.err.trimmed() + "\r\n";
        }
        EXPECT_EQ(folder.log(), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, NuvroAlertsBadInput,
    testing::Values(
        BadInput{"badEncoding", "083104x11", 2, "the encoded command line has a piece", false},
        BadInput{"codeAbove255", "083300", 2, "the encoded command line has a piece", false},
        BadInput{"unknownVerb", "ShowAlrm;dana", 2, "there is no verb named \"ShowAlrm\""},
        BadInput{"argumentDoesNotConvert", "ShowAlert;yes;hello", 2, "argument 1 (bRTL) of ShowAlert"},
        BadInput{"missingArgument", "GetEmails;dana", 2,
                 "GetEmails takes 2 arguments, the command line gives 1"},
        BadInput{"tooManyArguments", "ShowAlarm;a;b", 2,
                 "ShowAlarm takes 1 argument, the command line gives 2"},
        BadInput{"settingsUnreadable", "ShowAlarm;dana", 4, "the office database cannot be reached", true,
                 "[Database]\nDriver=nosuchdriver\n", false, true},
        BadInput{"databaseUnreachable", "ShowAlarm;dana", 4, "the office database cannot be reached", true,
                 "[Database]\nDatabase=no/such/folder/office.db\n", false, true},
        // The program copy stands without the mail verbs module.
        BadInput{"mailModuleMissing", "GetEmails;dana;1", 1, "The mail verbs cannot be loaded"},
        BadInput{"logNotWritable", "ShowAlarm;dana", 3, "cannot write the activity log", false, {}, true}),
    [](const testing::TestParamInfo<BadInput>& i) { return std::string(i.param.what); });

// A verb that opens a window runs the event loop and still ends by itself once idle.
TEST(NuvroAlertsRun, AnAlertRunEndsByItself) {
    ProgramFolder folder;
    const auto result = folder.run({"ShowAlert;1;" + kHebrew + ";" + kHebrew + ";;1"});
    EXPECT_EQ(result.status, 0);
    // The offscreen platform has notes of its own; the program adds none.
    EXPECT_FALSE(result.err.contains("NuvroAlerts:")) << result.err.toStdString();
}

// Without any window system a line is still logged first; then one line on standard error and a
// failure status, never a crash signal. With no platform named and with the X11 one named.
TEST(NuvroAlertsRun, WithoutAWindowSystemTheLineIsLoggedAndTheRunFails) {
    for (const QString& platform : {QString(), QStringLiteral("xcb")}) {
        SCOPED_TRACE(platform.toStdString());
        ProgramFolder folder;
        const auto result = folder.run({"ShowAlert;1;" + kHebrew},
                                       {[&](QProcessEnvironment& env) {
                                            for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY",
                                                                     "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"}) {
                                                env.remove(QString::fromLatin1(name));
                                            }
                                            if (!platform.isEmpty()) {
                                                env.insert("QT_QPA_PLATFORM", platform);
                                            }
                                        },
                                        {}});
        EXPECT_EQ(result.status, 5);
        EXPECT_TRUE(result.err.startsWith("NuvroAlerts: no window system")) << result.err.toStdString();
        EXPECT_EQ(result.err.count('\n'), 1) << result.err.toStdString();
        EXPECT_EQ(folder.log(), "COMMAND: ShowAlert;1;" + kHebrewBytes + "\r\n");
    }
}

// --help and --version, alone, answer on standard output and end with 0, without a log line, a
// database or a display. With anything beside them the line is taken as always.
TEST(NuvroAlertsRun, HelpAndVersionAnswerAlone) {
    ProgramFolder folder;
    const ProgramFolder::Launch noDisplay{[](QProcessEnvironment& env) {
                                              env.remove("DISPLAY");
                                              env.remove("QT_QPA_PLATFORM");
                                          },
                                          {}};
    const auto help = folder.run({"--help"}, noDisplay);
    EXPECT_EQ(help.status, 0);
    for (const char* part : {"ShowAlarm;", "ShowAlert;", "SendEmails;", "GetEmails;", "ORV_NUVRO_JUMPER_INI",
                             "/etc/NuvroAlerts", "Exit status"}) {
        EXPECT_TRUE(help.out.contains(part)) << part;
    }
    const auto version = folder.run({"--version"}, noDisplay);
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.startsWith("NuvroAlerts 1.")) << version.out.toStdString();
    EXPECT_FALSE(QFile::exists(folder.path("AlertLog.txt")));
    EXPECT_FALSE(QFile::exists(folder.path("office.db")));

    const auto taken = folder.run({"--help", "ShowAlarm"});
    EXPECT_EQ(taken.status, 0);
    EXPECT_EQ(folder.log(), "COMMAND: --help ShowAlarm\r\n");
}

// A program folder that its user cannot write (an installed package): the log goes to the user's
// state folder, the embedded database to the user's data folder, by default and where the XDG
// variables point. The run is an ordinary user's (root writes anywhere), through setpriv.
TEST(NuvroAlertsRun, AReadOnlyProgramFolderKeepsItsFilesInTheUsersPlaces) {
    const bool root = ::geteuid() == 0;
    const uid_t user = root ? 65534 : ::geteuid(); // nobody
    for (const bool xdgSet : {false, true}) {
        SCOPED_TRACE(xdgSet ? "XDG variables set" : "XDG defaults");
        ProgramFolder folder;
        QTemporaryDir home;
        for (const QString& path : {folder.dir.path(), home.path()}) {
            ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                        QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                        QFileDevice::ExeOther));
        }
        ASSERT_EQ(::chown(QFile::encodeName(home.path()).constData(), user, user), 0);
        ASSERT_TRUE(QFile::setPermissions(folder.dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                                 QFileDevice::ReadOther |
                                                                 QFileDevice::ExeOther));
        const QString state = xdgSet ? home.filePath("st") : home.filePath(".local/state");
        const QString data = xdgSet ? home.filePath("da") : home.filePath(".local/share");
        ProgramFolder::Launch launch{[&](QProcessEnvironment& env) {
                                         env.insert("HOME", home.path());
                                         env.insert("XDG_RUNTIME_DIR", home.path());
                                         env.remove("XDG_STATE_HOME");
                                         env.remove("XDG_DATA_HOME");
                                         if (xdgSet) {
                                             env.insert("XDG_STATE_HOME", state);
                                             env.insert("XDG_DATA_HOME", data);
                                         }
                                     },
                                     {}};
        if (root) {
            launch.through = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
        }
        const auto result = folder.run({"ShowAlert;1;" + kHebrew + ";;;1"}, launch);
        EXPECT_EQ(result.status, 0) << result.err.toStdString();

        QFile log(state + "/NuvroAlerts/AlertLog.txt");
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_EQ(log.readAll(), "COMMAND: ShowAlert;1;" + kHebrewBytes + ";;;1\r\n");
        EXPECT_TRUE(QFile::exists(data + "/NuvroAlerts/office.db"));
        EXPECT_EQ(QFileInfo(state + "/NuvroAlerts").permissions() &
                      (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                  QFileDevice::Permissions());
        EXPECT_FALSE(QFile::exists(folder.path("AlertLog.txt")));
        EXPECT_FALSE(QFile::exists(folder.path("office.db")));
        // The folders are the user's: they go with the home folder.
        QFile::setPermissions(folder.dir.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

// Many runs append at once: every line arrives whole, none lost.
TEST(NuvroAlertsRun, ConcurrentRunsKeepEveryLineWhole) {
    ProgramFolder folder;
    constexpr int kRuns = 16;
    std::vector<std::unique_ptr<QProcess>> runs;
    QList<QByteArray> expected;
    for (int k = 0; k < kRuns; ++k) {
        // Long lines, so that a torn write would show; no ";" so that nothing is called.
        const QString line = QStringLiteral("run%1 ").arg(k) + QString(5000, QChar(0x05D0 + k));
        expected << "COMMAND: " + QByteArray("run") + QByteArray::number(k) + ' ' +
                        QByteArray(5000, static_cast<char>(0xE0 + k));
        runs.push_back(folder.start({line}));
    }
    for (auto& p : runs) {
        const auto result = ProgramFolder::finish(*p);
        EXPECT_EQ(result.status, 0) << result.err.toStdString();
    }
    const QByteArray log = folder.log();
    QList<QByteArray> lines = log.split('\n');
    ASSERT_TRUE(lines.takeLast().isEmpty());
    for (QByteArray& l : lines) {
        ASSERT_TRUE(l.endsWith('\r'));
        l.chop(1);
    }
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
}

} // namespace
