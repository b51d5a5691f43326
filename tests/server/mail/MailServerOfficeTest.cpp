// The mail verbs with the office database on a server: what the program sends and downloads, two
// workstations downloading one account at once, and a database server that dies mid-download.

#include "common/DbServers.h"
#include "component/mail/MailOffice.h"
#include "mail/MailVerbs.h"
#include "mail/frmEmail.h"
#include "mail/frmSendEmail.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <atomic>
#include <thread>

using nuvro::testing::DbKind;
using nuvro::testing::DbServer;
using nuvro::testing::OfficeSchemaOptions;

namespace {

struct Way {
    const char* name;
    DbKind kind;
    bool odbc;
};

QVariant orNull(const QString& s) {
    return s.isNull() ? QVariant() : QVariant(s);
}

QByteArray message(int i) {
    return "From: a@example.test\r\nTo: bob@example.test\r\nSubject: m" + QByteArray::number(i) +
           "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + QByteArray(2000, 'x') + "\r\n";
}

// A mail office whose database lives on a server: its own database there with the program's table,
// and the user dana with an outgoing (alice) and an incoming (bob) account of the test mail servers.
class ServerMailOffice : public MailOffice {
protected:
    void setUpOn(DbKind kind, bool odbc, DbServer* own = nullptr, const QString& extra = {}) {
        server = own != nullptr ? own : &DbServer::shared(kind);
        database = server->createDatabase(OfficeSchemaOptions{.ownTable = true});
        for (const QString& setting : server->odbcEnvironment()) {
            qputenv(setting.section(u'=', 0, 0).toUtf8(), setting.section(u'=', 1).toUtf8());
        }
        section = (odbc ? server->odbcIniSection(database) : server->iniSection(database)) + extra;
        MailOffice::SetUp();
        server->exec(database,
                     QStringLiteral("INSERT INTO tblBankOwner (Oid, OwenrName) VALUES (1, 'dana')"));
        const Account out = smtpAccount(QStringLiteral("alice"));
        const Account in = popAccount(QStringLiteral("bob"));
        for (const Account& a : {out, in}) {
            server->exec(
                database,
                QStringLiteral("INSERT INTO tblBankOwnerEmail (Oid, EmailAddress, EmailOG, EmailPOP3, "
                               "EmailLogin, EmailPws, OGPort, OGSSL) VALUES (1, ?, ?, ?, ?, ?, ?, ?)"),
                {orNull(a.address), orNull(a.og), orNull(a.pop3), orNull(a.login), orNull(a.password),
                 orNull(a.port), orNull(a.ssl)});
        }
    }

    QByteArray databaseSettings() const override { return section.toUtf8(); }

    // Another workstation: a program folder of its own with the same database and its own shared
    // folder, so no lock file in common. Returns its settings file.
    QString workstation(const QString& name, const QString& extra = {}) const {
        QDir(folder()).mkpath(name);
        const QString path = QDir(folder()).filePath(name + QStringLiteral("/OrvNuvroJumper.ini"));
        QFile ini(path);
        EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write((section + extra).toUtf8());
        ini.write("[Folders]\nDirShared=shared\nDirAppPath=.\n[Mail]\nCAFile=" +
                  servers.value(QStringLiteral("CA_FILE")).toUtf8() + "\n");
        return path;
    }

    // Starts NuvroAlerts for a workstation with one command line.
    static std::unique_ptr<QProcess> start(const QString& ini, const QString& commandLine) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORV_NUVRO_JUMPER_INI"), ini);
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(qEnvironmentVariable("NUVRO_BIN_DIR") + QStringLiteral("/NuvroAlerts"), {commandLine});
        return p;
    }

    static bool ended(QProcess& p) {
        if (p.waitForFinished(60000))
            return true;
        p.kill();
        p.waitForFinished();
        return false;
    }

    // How many rows were stored, and how many different messages they are.
    std::pair<int, int> storedCount() {
        const auto rows = server->rows(
            database, QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT msgSubject) FROM tblCaseActEmails"));
        return {rows.front()[0].toInt(), rows.front()[1].toInt()};
    }

    DbServer* server = nullptr;
    QString database;
    QString section;
};

class ServerMailVerbs : public ServerMailOffice, public ::testing::WithParamInterface<Way> {
protected:
    void SetUp() override { setUpOn(GetParam().kind, GetParam().odbc); }
};

// SendEmails finds dana's outgoing account by her name in other letter case and sends; GetEmails
// stores every message of her incoming account once, and a second run finds nothing new.
TEST_P(ServerMailVerbs, SendAndDownloadForTheUserInOtherLetterCase) {
    nuvro::mail::SendEmails(QStringLiteral("bob@example.test"), QStringLiteral("DANA"),
                            QStringLiteral("שלום"), QStringLiteral("גוף"), QString(), QStringLiteral("False"),
                            QStringLiteral("False"));
    auto* sendWindow = newestWindow<nuvro::mail::frmSendEmail>();
    ASSERT_NE(sendWindow, nullptr);
    ASSERT_TRUE(runUntilDone(sendWindow));
    ASSERT_EQ(servers.mailbox(QStringLiteral("bob")).size(), 1);
    for (int i = 0; i < 3; ++i)
        servers.deliver(QStringLiteral("bob"), message(i));

    for (int run = 0; run < 2; ++run) {
        nuvro::mail::GetEmails(QStringLiteral("dAnA"), true);
        auto* w = newestWindow<nuvro::mail::frmEmail>();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(runUntilDone(w));
    }
    EXPECT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
    EXPECT_TRUE(servers.mailbox(QStringLiteral("bob")).isEmpty());
    EXPECT_EQ(storedCount(), std::make_pair(4, 4));
    EXPECT_EQ(server->rows(database,
                           QStringLiteral("SELECT msgTo FROM tblCaseActEmails WHERE msgSubject = ?"),
                           {QStringLiteral("שלום")}),
              (QList<QStringList>{{QStringLiteral("dAnA")}}));
}

// Two workstations, each with its own shared folder, download one account at the same moment: the
// program's table lets each message in once, and the mailbox ends empty.
TEST_P(ServerMailVerbs, TwoWorkstationsDownloadingOneAccountStoreEachMessageOnce) {
    constexpr int kMessages = 40;
    for (int i = 0; i < kMessages; ++i)
        servers.deliver(QStringLiteral("bob"), message(i));
    const QString first = workstation(QStringLiteral("first"));
    const QString second = workstation(QStringLiteral("second"));
    auto a = start(first, QStringLiteral("GetEmails;dana;1"));
    auto b = start(second, QStringLiteral("GetEmails;DANA;1"));
    ASSERT_TRUE(ended(*a));
    ASSERT_TRUE(ended(*b));
    EXPECT_EQ(a->exitCode(), 0);
    EXPECT_EQ(b->exitCode(), 0);
    EXPECT_EQ(storedCount(), std::make_pair(kMessages, kMessages));
    EXPECT_TRUE(servers.mailbox(QStringLiteral("bob")).isEmpty());
}

const Way kWays[] = {
    {"PostgreSQLNative", DbKind::PostgreSQL, false},
    {"MariaDBNative", DbKind::MariaDB, false},
    {"MariaDBOdbc", DbKind::MariaDB, true},
};

INSTANTIATE_TEST_SUITE_P(Servers, ServerMailVerbs, ::testing::ValuesIn(kWays),
                         [](const ::testing::TestParamInfo<Way>& way) {
                             return std::string(way.param.name);
                         });

// The database server dies while a download waits to store: the run ends, nothing of its batch stays,
// nothing was deleted on the mail server and the lock is free; once the server is back the next run
// stores every message once and empties the mailbox.
class KilledServerMail : public ServerMailOffice {
protected:
    void SetUp() override {
        own = std::make_unique<DbServer>(DbKind::PostgreSQL);
        setUpOn(DbKind::PostgreSQL, false, own.get(), QStringLiteral("LockTimeoutSeconds=60\n"));
    }
    void TearDown() override {
        ServerMailOffice::TearDown();
        own.reset();
    }
    std::unique_ptr<DbServer> own;
};

TEST_F(KilledServerMail, TheNextRunStoresEverythingOnce) {
    constexpr int kMessages = 5;
    for (int i = 0; i < kMessages; ++i)
        servers.deliver(QStringLiteral("bob"), message(i));
    // The test server does not wait for the disk on commit: the office goes there before the kill.
    server->runScript(database, QStringLiteral("CHECKPOINT;"));

    // Another session keeps the message table from being written, so the run waits in its batch;
    // the server is killed from beside the run, which holds this thread while it waits.
    QSqlDatabase holder = server->open(database);
    ASSERT_TRUE(holder.transaction());
    QSqlQuery lock(holder);
    ASSERT_TRUE(lock.exec(QStringLiteral("LOCK TABLE tblCaseActEmails IN EXCLUSIVE MODE")));
    std::atomic<bool> killed{false};
    std::thread killer([&] {
        const QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            const QString waiting = server->runScript(
                database, QStringLiteral("SELECT COUNT(*) FROM pg_locks WHERE NOT granted;"));
            if (waiting.trimmed() != QStringLiteral("0")) {
                QProcess::execute(QStringLiteral("/usr/bin/python3"),
                                  {qEnvironmentVariable("NUVRO_SOURCE_DIR") + "/tools/dbservers/dbservers.py",
                                   QStringLiteral("kill"), server->folder()});
                killed = true;
                return;
            }
            QThread::msleep(50);
        }
    });
    nuvro::mail::GetEmails(QStringLiteral("dana"), true);
    auto* w = newestWindow<nuvro::mail::frmEmail>();
    const bool done = w != nullptr && runUntilDone(w);
    killer.join();
    ASSERT_TRUE(killed) << "the download never waited to store";
    ASSERT_TRUE(done) << "the run hangs on the lost connection";
    EXPECT_FALSE(boxes.empty()) << "the failure is told";
    EXPECT_EQ(servers.mailbox(QStringLiteral("bob")).size(), kMessages);
    EXPECT_TRUE(QDir(sharedDir()).entryList({QStringLiteral("*.lock")}, QDir::Files).isEmpty());

    server->restart();
    EXPECT_EQ(storedCount(), std::make_pair(0, 0));
    auto again = start(workstation(QStringLiteral("ws")), QStringLiteral("GetEmails;dana;1"));
    ASSERT_TRUE(ended(*again));
    EXPECT_EQ(again->exitCode(), 0);
    EXPECT_EQ(storedCount(), std::make_pair(kMessages, kMessages));
    EXPECT_TRUE(servers.mailbox(QStringLiteral("bob")).isEmpty());
}

} // namespace
