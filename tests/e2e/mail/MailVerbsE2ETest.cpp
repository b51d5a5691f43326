// The two mail verbs through the real program: command lines in, mail out and back into the
// office database, and each run ends by itself.

#include "component/mail/MailTestServers.h"
#include "platform/dataaccess/NuvroJumper.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

class MailVerbsE2ETest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        const QString failure = m_servers.start();
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        m_ini = QDir(m_dir.path()).filePath(QStringLiteral("OrvNuvroJumper.ini"));
        QFile ini(m_ini);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // DirAppPath has no killer: the send run must still end on its own.
        ini.write(
            "[Database]\nDatabase=office.db\n[Folders]\nDirShared=shared\nDirAppPath=.\n[Mail]\nCAFile=" +
            m_servers.value(QStringLiteral("CA_FILE")).toUtf8() + "\n");
        ini.close();
        qputenv("ORV_NUVRO_JUMPER_INI", m_ini.toUtf8());
        db = std::make_unique<nuvro::data::NuvroJumper>(m_dir.path());
        db->Init(true);
        ASSERT_FALSE(db->SilentDataConnectError());
        QSqlQuery q(db->database());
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
        db.reset();
        qunsetenv("ORV_NUVRO_JUMPER_INI");
    }

    // Runs NuvroAlerts with one command line; the exit status, or -1 when it did not end by itself.
    int run(const QString& commandLine) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(qEnvironmentVariable("NUVRO_BIN_DIR") + QStringLiteral("/NuvroAlerts"), {commandLine});
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    MailTestServers m_servers;
    std::unique_ptr<nuvro::data::NuvroJumper> db;

private:
    QTemporaryDir m_dir;
    QString m_ini;
};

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
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("bob"));
    EXPECT_TRUE(QFile::exists(q.value(3).toString()));
    EXPECT_FALSE(q.next());
    EXPECT_TRUE(m_servers.mailbox(QStringLiteral("bob")).isEmpty());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
