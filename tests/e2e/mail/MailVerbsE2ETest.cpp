// The two mail verbs through the real program: command lines in, mail out and back into the
// office database, and each run ends by itself.

#include "ScreenReaderWatch.h"
#include "VirtualDesktop.h"
#include "component/mail/MailTestServers.h"
#include "platform/dataaccess/NuvroJumper.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>

namespace {

// Gives each test its own mail servers, settings file and office database in a temporary folder.
// The programs under test and the test meet only there: the programs find the settings through an
// environment variable, and the test reads the results over its own connection.
class MailVerbsE2ETest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // The servers come first because the settings and the account rows below need their
        // certificate file and ports. start returns an error text, empty on success.
        const QString failure = m_servers.start();
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        m_ini = QDir(m_dir.path()).filePath(QStringLiteral("OrvNuvroJumper.ini"));
        QFile ini(m_ini);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // DirAppPath has no killer: the send run must still end on its own.
        ini.write(
            "[Database]\nDatabase=office.db\n[Folders]\nDirShared=shared\nDirAppPath=.\n[Mail]\nCAFile=" +
            m_servers.value(QStringLiteral("CA_FILE")).toUtf8() + "\n");
        // Closed, and so written out, before anything reads the settings.
        ini.close();
        // Set in the test's own environment, which the programs started later inherit.
        qputenv("ORV_NUVRO_JUMPER_INI", m_ini.toUtf8());
        db = std::make_unique<nuvro::data::NuvroJumper>(m_dir.path());
        db->Init(true);
        ASSERT_FALSE(db->SilentDataConnectError());
        QSqlQuery q(db->database());
        // Oid ties a user name to its mail account: dana (1) sends through alice's login, and bob
        // (2) receives.
        ASSERT_TRUE(q.exec(
            QStringLiteral("INSERT INTO tblBankOwner (Oid, OwenrName) VALUES (1, 'dana'), (2, 'bob')")));
        ASSERT_TRUE(
            q.exec(QStringLiteral("INSERT INTO tblBankOwnerEmail (Oid, EmailAddress, EmailOG, EmailLogin, "
                                  "EmailPws, OGPort, OGSSL) VALUES (1, 'alice@example.test', '127.0.0.1', "
                                  "'alice', 'alice-secret', '%1', '1')")
                       .arg(m_servers.value(QStringLiteral("SMTP_STARTTLS_PORT")))));
        ASSERT_TRUE(
            q.exec(QStringLiteral("INSERT INTO tblBankOwnerEmail (Oid, EmailPOP3, EmailLogin, EmailPws) "
                                  "VALUES (2, '127.0.0.1:%1', 'bob', 'bob-secret')")
                       .arg(m_servers.value(QStringLiteral("POP3_PORT")))));
    }
    void TearDown() override {
        // m_dir is declared after db and would be destroyed before it; the reset closes the
        // database while its folder still exists.
        db.reset();
        qunsetenv("ORV_NUVRO_JUMPER_INI");
    }

    // Runs NuvroAlerts with one command line; the exit status, or -1 when it did not end by itself.
    int run(const QString& commandLine) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        // The verb and its fields travel as one argument. No shell is involved, so semicolons,
        // blanks and Hebrew text arrive unchanged.
        p.start(qEnvironmentVariable("NUVRO_BIN_DIR") + QStringLiteral("/NuvroAlerts"), {commandLine});
        if (!p.waitForFinished(60000)) {
            p.kill();
            // Waits for the killed process too, so that it no longer touches the database when the
            // test goes on.
            p.waitForFinished();
            return -1;
        }
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // Starts NuvroAlerts with one command line and leaves it running.
    static std::unique_ptr<QProcess> start(const QString& commandLine) {
        // The caller owns the process; destroying the QProcess kills a program that still runs, so
        // a failed assertion leaves none behind.
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(qEnvironmentVariable("NUVRO_BIN_DIR") + QStringLiteral("/NuvroAlerts"), {commandLine});
        return p;
    }

    int count(const QString& sql) const {
        QSqlQuery q(db->database());
        // A failed query gives -1, which cannot be mistaken for an empty table.
        return q.exec(sql) && q.next() ? q.value(0).toInt() : -1;
    }

    // Every stored row names a file that is there.
    void expectEveryRowHasItsFile() const {
        QSqlQuery q(db->database());
        // A failed ASSERT leaves only this helper; the calling test is marked as failed but goes
        // on.
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT msgDocPath FROM tblCaseActEmails")));
        while (q.next()) {
            EXPECT_TRUE(QFile::exists(q.value(0).toString())) << q.value(0).toString().toStdString();
        }
    }

    MailTestServers m_servers;
    std::unique_ptr<nuvro::data::NuvroJumper> db;
    QTemporaryDir m_dir;

private:
    QString m_ini;
};

// One message makes the whole round: SendEmails puts it into bob's mailbox, GetEmails stores it as
// a row with a file and removes it from the server. The Hebrew subject and body also show that the
// text survives encoding and decoding.
TEST_F(MailVerbsE2ETest, SendThenDownloadThroughTheProgram) {
    ASSERT_EQ(run(QStringLiteral("SendEmails;bob@example.test;dana;שלום;גוף ההודעה")), 0);
    ASSERT_EQ(m_servers.mailbox(QStringLiteral("bob")).size(), 1);

    ASSERT_EQ(run(QStringLiteral("GetEmails;bob;1")), 0);

    QSqlQuery q(db->database());
    ASSERT_TRUE(
        q.exec(QStringLiteral("SELECT msgSubject, msgBody, msgTo, msgDocPath FROM tblCaseActEmails")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("שלום"));
    EXPECT_TRUE(q.value(1).toString().contains(QStringLiteral("גוף ההודעה")));
    // The row holds the user name given to GetEmails, not the mail address.
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("bob"));
    EXPECT_TRUE(QFile::exists(q.value(3).toString()));
    // No second row: the single message was stored exactly once.
    EXPECT_FALSE(q.next());
    EXPECT_TRUE(m_servers.mailbox(QStringLiteral("bob")).isEmpty());
}

// Two busy loops that keep both cores of a small machine busy while they last.
class BusyLoops {
public:
    BusyLoops() {
        for (QProcess& loop : m_loops) {
            loop.start(QStringLiteral("/bin/sh"),
                       {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            // Waits until each shell has started, so that the load is on before the test goes on;
            // running() then tells whether both did.
            loop.waitForStarted();
        }
    }
    ~BusyLoops() {
        for (QProcess& loop : m_loops) {
            // The loops never end by themselves, so they must be killed, also when an assertion
            // leaves the test early.
            loop.kill();
            loop.waitForFinished();
        }
    }
    bool running() const {
        return std::all_of(std::begin(m_loops), std::end(m_loops),
                           [](const QProcess& p) { return p.state() == QProcess::Running; });
    }

private:
    QProcess m_loops[2];
};

// Two runs for one user at once (the servers allow two sessions): each message is stored once.
TEST_F(MailVerbsE2ETest, TwoRunsAtOnceStoreEachMessageOnce) {
    constexpr int kMessages = 40;
    for (int i = 0; i < kMessages; ++i) {
        // The messages differ only in their subjects, m0 to m39, so the subject identifies each
        // one in the checks below.
        m_servers.deliver(QStringLiteral("bob"), "From: a@example.test\r\nSubject: m" +
                                                     QByteArray::number(i) +
                                                     "\r\nDate: Tue, 05 Mar 2024 09:07:00 +0000\r\n\r\n" +
                                                     QByteArray(20000, 'x') + "\r\n");
    }
    // Both are started before either is waited for, so that their downloads can overlap.
    auto first = start(QStringLiteral("GetEmails;bob;1"));
    auto second = start(QStringLiteral("GetEmails;bob;1"));
    for (QProcess* p : {first.get(), second.get()}) {
        ASSERT_TRUE(p->waitForFinished(60000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
    }

    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tblCaseActEmails")), kMessages);
    // Needed besides the row count: 40 rows with only 39 subjects would mean that one message was
    // stored twice and another lost.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT msgSubject) FROM tblCaseActEmails")), kMessages);
    expectEveryRowHasItsFile();
    EXPECT_TRUE(m_servers.mailbox(QStringLiteral("bob")).isEmpty());
}

// The program against a POP3 server that misbehaves on purpose (scripted_pop3.py MODE).
class ScriptedServerRunTest : public MailVerbsE2ETest {
protected:
    void startServer(const QString& mode) {
        ASSERT_TRUE(m_scriptDir.isValid());
        ASSERT_TRUE(QDir(m_scriptDir.path()).mkpath(QStringLiteral("drop")));
        m_server.start(
            MailTestServers::python(),
            {MailTestServers::sourceDir() + QStringLiteral("/tests/component/mail/scripted_pop3.py"),
             m_scriptDir.path(), mode});
        ASSERT_TRUE(m_server.waitForStarted());
        ASSERT_TRUE(waitForFile(QStringLiteral("port")));
        QFile ini(QDir(m_dir.path()).filePath(QStringLiteral("OrvNuvroJumper.ini")));
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write("AllowPlainLogin=127.0.0.1\n");
        ini.close();
        QSqlQuery q(db->database());
        ASSERT_TRUE(
            q.exec(QStringLiteral("UPDATE tblBankOwnerEmail SET EmailPOP3 = '127.0.0.1:%1' WHERE Oid = 2")
                       .arg(QString::fromLatin1(scriptFile(QStringLiteral("port"))))));
    }
    void TearDown() override {
        m_server.kill();
        m_server.waitForFinished();
        MailVerbsE2ETest::TearDown();
    }

    bool waitForFile(const QString& name, int timeoutMs = 30000) const {
        QDeadlineTimer deadline(timeoutMs);
        while (!QFile::exists(QDir(m_scriptDir.path()).filePath(name))) {
            if (deadline.hasExpired()) {
                return false;
            }
            QThread::msleep(10);
        }
        return true;
    }
    QString scriptPath(const QString& name) const { return QDir(m_scriptDir.path()).filePath(name); }
    QByteArray scriptFile(const QString& name) const {
        QFile f(scriptPath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool writeScriptFile(const QString& name, const QByteArray& data) const {
        QFile f(scriptPath(name));
        return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
    }

private:
    // The meeting place of test and server: port, dele-held and commands.log appear here.
    QTemporaryDir m_scriptDir;
    QProcess m_server;
};

// A POP3 server that never answers the first DELE (scripted_pop3.py hold-dele): the run is killed
// right after its commit, before the server deleted anything.
class KilledRunTest : public ScriptedServerRunTest {
protected:
    void SetUp() override {
        MailVerbsE2ETest::SetUp();
        startServer(QStringLiteral("hold-dele"));
    }
};

TEST_F(KilledRunTest, RunKilledBetweenCommitAndDeletionsStoresNothingTwice) {
    auto run1 = start(QStringLiteral("GetEmails;bob;1"));
    // The file marks the moment wanted: the program has sent its first DELE, so its commit is
    // done, and it now waits for an answer that does not come.
    ASSERT_TRUE(waitForFile(QStringLiteral("dele-held")));
    run1->kill(); // SIGKILL
    run1->waitForFinished();
    // All three messages are stored already, although the server has deleted none.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tblCaseActEmails")), 3);
    expectEveryRowHasItsFile();

    // The second run finds the same three messages on the server and must end normally.
    ASSERT_EQ(run(QStringLiteral("GetEmails;bob;1")), 0);

    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tblCaseActEmails")), 3);
    expectEveryRowHasItsFile();
    const QByteArray commands = scriptFile(QStringLiteral("commands.log"));
    // The log covers both runs; cutting at the last session mark keeps the first run's RETR
    // commands out of the check.
    const QByteArray secondSession = commands.mid(commands.lastIndexOf("# session"));
    // No RETR means that the stored messages were recognised without being fetched again.
    EXPECT_FALSE(secondSession.contains("RETR")) << secondSession.toStdString();
    // The line end keeps DELE 1 from matching DELE 10. QUIT matters as well, since a POP3 server
    // removes the marked messages only after it.
    for (const char* dele : {"DELE 1\n", "DELE 2\n", "DELE 3\n", "QUIT\n"}) {
        EXPECT_TRUE(secondSession.contains(dele)) << dele << secondSession.toStdString();
    }
}

// A far POP3 server, slow to confirm the first deletion (scripted_pop3.py slow-dele): the run's
// window stays up until the server answers, which it does here only once the window was read.
class SlowDeletionTest : public ScriptedServerRunTest {
protected:
    void SetUp() override {
        MailVerbsE2ETest::SetUp();
        startServer(QStringLiteral("slow-dele"));
    }
};

// The download window as a screen reader finds it when it appears, with a real download on a
// virtual desktop while two busy loops load the machine, ten runs in a row: the window answers the
// reader while the mail moves, whatever the download is doing at that moment. Only once it was read
// does the server confirm the deletions that end the run, so that the reader never races the
// window's close.
TEST_F(SlowDeletionTest, TheDownloadWindowIsAnnouncedWithItsTextAndTheBarsValue) {
    using nuvro::testenv::ScreenReaderWatch;
    nuvro::testenv::VirtualDesktop desktop({QStringLiteral("--a11y")});
    ASSERT_TRUE(desktop.start()) << desktop.error().toStdString();
    ScreenReaderWatch watch;
    ASSERT_TRUE(watch.start(desktop, 600)) << watch.error().toStdString();
    BusyLoops load;
    ASSERT_TRUE(load.running());
    constexpr int kRuns = 10;
    constexpr int kMessages = 80;
    for (int run = 1; run <= kRuns; ++run) {
        SCOPED_TRACE(run);
        for (int i = 0; i < kMessages; ++i) { // named so that every run's are new to the program
            const QString name = QStringLiteral("drop/r%1-m%2").arg(run).arg(i, 3, 10, QLatin1Char('0'));
            ASSERT_TRUE(writeScriptFile(name, "From: a@example.test\r\nSubject: m\r\n\r\n" +
                                                  QByteArray(5000, 'x') + "\r\n"));
        }
        QProcess p;
        p.setProcessEnvironment(ScreenReaderWatch::programEnvironment(desktop));
        p.start(qEnvironmentVariable("NUVRO_BIN_DIR") + QStringLiteral("/NuvroAlerts"),
                {QStringLiteral("GetEmails;bob;1")});
        const QList<QJsonObject> shown = watch.waitForWindows(run);
        ASSERT_TRUE(writeScriptFile(QStringLiteral("release"), {}));
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tblCaseActEmails")), run * kMessages);
        EXPECT_TRUE(QDir(scriptPath(QStringLiteral("drop"))).isEmpty()); // deleted on the server

        ASSERT_EQ(shown.size(), run) << watch.otherReports().toStdString();
        const QJsonObject& window = shown.last();
        EXPECT_EQ(window["role"].toString(), QStringLiteral("notification"));
        EXPECT_EQ(window["name"].toString(), QStringLiteral(u"Nuvro        הודעת מערכת"));
        EXPECT_EQ(window["description"].toString(), QStringLiteral(u"מוריד פרטי דואל חדשים..."));
        EXPECT_EQ(window["text"].toString(), QStringLiteral(u"מוריד פרטי דואל חדשים..."));
        EXPECT_EQ(ScreenReaderWatch::find(window, QStringLiteral("push button")).value(0)["name"].toString(),
                  QStringLiteral(u"סגור"));
        const QList<QJsonObject> bars = ScreenReaderWatch::find(window, QStringLiteral("progress bar"));
        ASSERT_EQ(bars.size(), 1);
        EXPECT_EQ(bars.first()["name"].toString(), QStringLiteral(u"התקדמות"));
        // Read as the download goes on: the range it set as it showed, the value somewhere in it.
        const QJsonObject value = bars.first()["value"].toObject();
        EXPECT_EQ(value["minimum"].toDouble(), 0);
        EXPECT_EQ(value["maximum"].toDouble(), 200);
        EXPECT_GE(value["current"].toDouble(), 0);
        EXPECT_LE(value["current"].toDouble(), 200);
    }
}

} // namespace

int main(int argc, char** argv) {
    // Qt needs the application object for the event handling and plugins behind processes and
    // databases, so it is made before any test and lives until all are done.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
