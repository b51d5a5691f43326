// The office database on a server: PostgreSQL and MariaDB from Debian, reached by Qt's native driver
// or through ODBC with the dialect left to the server's own name, with the office's columns made
// either way (boolean or whole-number truth, typed or text dates).

#include "alarms/Acknowledgement.h"
#include "alarms/AlarmWindows.h"
#include "alarms/DueAlarms.h"
#include "common/ActivityLog.h"
#include "common/DbServers.h"
#include "common/Globals.h"
#include "common/QtPrinters.h"
#include "mail/StoredServerIds.h"
#include "platform/dataaccess/DemoData.h"
#include "platform/dataaccess/ExecPrepared.h"
#include "platform/dataaccess/NuvroJumper.h"
#include "platform/dataaccess/WriteBatch.h"
#include "platform/error/Error.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using nuvro::testing::DbKind;
using nuvro::testing::DbServer;
using nuvro::testing::OfficeSchemaOptions;

namespace {

class RecordingWindows : public nuvro::alarms::AlarmWindows {
public:
    QList<qint32> opened;
    QStringList messages;
    bool showing(qint32) const override { return false; }
    void open(qint32 actId, const QString& mMsg, const QString&, const QString&, bool) override {
        opened.append(actId);
        messages.append(mMsg);
    }
};

QString activityLog() {
    QFile f(nuvro::activityLogPath());
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

struct Way {
    const char* name;
    DbKind kind;
    bool odbc;
    OfficeSchemaOptions schema;
};

// A program folder whose settings name a database of its own on the server.
class ServerOffice : public ::testing::TestWithParam<Way> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        server = &DbServer::shared(GetParam().kind);
        database = server->createDatabase(GetParam().schema);
        for (const QString& setting : server->odbcEnvironment()) {
            qputenv(setting.section(u'=', 0, 0).toUtf8(), setting.section(u'=', 1).toUtf8());
        }
        useIni(GetParam().odbc ? server->odbcIniSection(database) : server->iniSection(database));
        nuvro::globals().gFunc.reset();
    }
    void TearDown() override { qunsetenv("ORV_NUVRO_JUMPER_INI"); }

    void useIni(const QString& text) {
        const QString path = m_dir.filePath(QStringLiteral("OrvNuvroJumper.ini"));
        QFile ini(path);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(text.toUtf8());
        ini.close();
        qputenv("ORV_NUVRO_JUMPER_INI", path.toUtf8());
    }

    bool integerTruth() const { return GetParam().schema.integerTruth; }
    QString on() const { return integerTruth() ? QStringLiteral("-1") : QStringLiteral("TRUE"); }
    QString off() const { return integerTruth() ? QStringLiteral("0") : QStringLiteral("FALSE"); }

    void act(int id, int kindId, const QString& sender, const QString& receiver, const QString& date,
             const QString& alarm, const QString& done) {
        server->exec(
            database,
            QStringLiteral("INSERT INTO tblCaseAct (ActID, ActKindID, CaseID, Lsender, LReciver, ActTeur, "
                           "ActDoneFlag, ActAlarm, ActAlarmDate, ActAlarmTime) VALUES (%1, %2, 1, '%3', "
                           "'%4', 'act %1', %5, %6, '%7', '09:00:00')")
                .arg(id)
                .arg(kindId)
                .arg(sender, receiver, done, alarm, date));
    }

    void officeRows() {
        server->exec(database,
                     QStringLiteral("INSERT INTO tblBankActKind VALUES (4, 4, 'משימה'), (6, 6, 'שיחה')"));
        server->exec(database,
                     QStringLiteral("INSERT INTO tblCustomer (CustomerID, Lname, Pname) VALUES (1, 'כהן', "
                                    "'דנה')"));
        server->exec(
            database,
            QStringLiteral("INSERT INTO tblCase (CaseID, CaseNum, CustomerID) VALUES (1, 'C-17', 1)"));
    }

    // ActAlarm, ActDoneFlag, ActAlarmDate of a row, as text ("1"/"0" for either kind of truth).
    QStringList answer(int id) {
        const auto rows =
            server->rows(database, QStringLiteral("SELECT CASE WHEN ActAlarm THEN 1 ELSE 0 END, "
                                                  "CASE WHEN ActDoneFlag THEN 1 ELSE 0 END, ActAlarm, "
                                                  "ActAlarmDate FROM tblCaseAct WHERE ActID = %1")
                                       .arg(id)
                                       .replace(QStringLiteral("WHEN ActAlarm THEN"),
                                                integerTruth() ? QStringLiteral("WHEN ActAlarm <> 0 THEN")
                                                               : QStringLiteral("WHEN ActAlarm THEN"))
                                       .replace(QStringLiteral("WHEN ActDoneFlag THEN"),
                                                integerTruth() ? QStringLiteral("WHEN ActDoneFlag <> 0 THEN")
                                                               : QStringLiteral("WHEN ActDoneFlag THEN")));
        return rows.isEmpty() ? QStringList() : rows.front();
    }

    QTemporaryDir m_dir;
    DbServer* server = nullptr;
    QString database;
};

// ShowAlarm and the answer: the due rows for the user in other letter case, the Hebrew whole, and
// the answer written in the columns' own kind of truth (-1 stays -1).
TEST_P(ServerOffice, DueAlarmsAndTheAnswer) {
    officeRows();
    act(1, 4, "ronit", "Dana", "2024-03-05", on(), off());  // a task for dana: due
    act(2, 6, "DANA", "ronit", "2024-03-05", on(), "NULL"); // dana's own call, done NULL: due
    act(3, 6, "dana", "ronit", "2099-03-05", on(), off());  // later
    act(4, 6, "dana", "ronit", "2024-03-05", on(), on());   // done
    act(5, 6, "dana", "ronit", "2024-03-05", off(), off()); // alarm off

    RecordingWindows windows;
    nuvro::globals().gUserName = QStringLiteral("dAnA");
    nuvro::alarms::showDueAlarms(windows);
    EXPECT_EQ(windows.opened, (QList<qint32>{1, 2}));
    ASSERT_FALSE(windows.messages.isEmpty());
    EXPECT_TRUE(windows.messages.front().startsWith(QStringLiteral(u"משימה\r\nact 1\r\n")))
        << windows.messages.front().toStdString();
    EXPECT_TRUE(windows.messages.front().endsWith(QStringLiteral(u"C-17\r\nכהן דנה")))
        << windows.messages.front().toStdString();

    ASSERT_TRUE(nuvro::alarms::writeAcknowledgement(1, 5, true)); // snoozed, done
    QStringList row = answer(1);
    ASSERT_EQ(row.size(), 4);
    EXPECT_EQ(row[0], "1");
    EXPECT_EQ(row[1], "1");
    if (integerTruth()) {
        EXPECT_EQ(row[2], "-1") << "the row's own sign is kept";
    }
    EXPECT_EQ(row[3], QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).left(4) + row[3].mid(4));
    EXPECT_NE(row[3], "2024-03-05");

    ASSERT_TRUE(nuvro::alarms::writeAcknowledgement(2, 0, false)); // off for good
    row = answer(2);
    EXPECT_EQ(row.mid(0, 2), (QStringList{"0", "0"}));

    windows.opened.clear();
    nuvro::alarms::showDueAlarms(windows);
    EXPECT_TRUE(windows.opened.isEmpty()) << windows.opened.size();
}

// Name columns whose collation heeds letter case: the user's actions are still found in any case,
// an invitation included.
TEST_P(ServerOffice, NamesInCaseSensitiveColumnsStillMatchInAnyCase) {
    if (GetParam().kind == DbKind::PostgreSQL) {
        server->execUnprepared(
            database, QStringLiteral("ALTER TABLE tblCaseAct ALTER COLUMN Lsender TYPE varchar(100) "
                                     "COLLATE \"C\", ALTER COLUMN LReciver TYPE varchar(100) COLLATE "
                                     "\"C\""));
        server->execUnprepared(database,
                               QStringLiteral("ALTER TABLE tblCaseActInvites ALTER COLUMN Oname TYPE "
                                              "varchar(100) COLLATE \"C\""));
    } else {
        server->execUnprepared(
            database, QStringLiteral("ALTER TABLE tblCaseAct MODIFY Lsender VARCHAR(100) COLLATE "
                                     "utf8mb4_bin, MODIFY LReciver VARCHAR(100) COLLATE utf8mb4_bin"));
        server->execUnprepared(database,
                               QStringLiteral("ALTER TABLE tblCaseActInvites MODIFY Oname VARCHAR(100) "
                                              "COLLATE utf8mb4_bin NOT NULL"));
    }
    officeRows();
    act(1, 4, "ronit", "Dana", "2024-03-05", on(), off());  // a task for dana
    act(2, 6, "DANA", "ronit", "2024-03-05", on(), off());  // dana's own call
    act(3, 6, "ronit", "ronit", "2024-03-05", on(), off()); // dana invited, twice
    act(4, 6, "ronit", "ronit", "2024-03-05", on(), off()); // not dana's
    server->exec(
        database,
        QStringLiteral("INSERT INTO tblCaseActInvites (ActID, Oname) VALUES (3, 'dana'), (3, 'DANA')"));

    RecordingWindows windows;
    nuvro::globals().gUserName = QStringLiteral("dAnA");
    nuvro::alarms::showDueAlarms(windows);
    EXPECT_EQ(windows.opened, (QList<qint32>{1, 2, 3}));
}

// The program's table is made where the login may create tables, and its key decides between two
// workstations storing one message: the second is told, not failed.
TEST_P(ServerOffice, TheProgramsTableDecidesBetweenWorkstations) {
    useIni(GetParam().odbc ? server->odbcIniSection(database, server->ownerUser())
                           : server->iniSection(database, server->ownerUser()));
    if (GetParam().kind == DbKind::MariaDB) {
        // MariaDB has no owners: the administrator grants what the program's table needs.
        server->exec(database, QStringLiteral("GRANT SELECT, INSERT, DELETE ON %1.* TO '%2'@'127.0.0.1'")
                                   .arg(database, server->ownerUser()));
    }
    nuvro::data::NuvroJumper first;
    nuvro::data::NuvroJumper second;
    first.Init(true);
    second.Init(true);
    ASSERT_FALSE(first.SilentDataConnectError()) << first.ConnectErrorText().toStdString();
    ASSERT_FALSE(second.SilentDataConnectError());
    if (GetParam().kind == DbKind::PostgreSQL) {
        // The session suits short statements, and a batch compresses long texts the fast way.
        const auto setting = [&](const char* name) {
            QSqlQuery q(second.database());
            return q.exec(QStringLiteral("SELECT current_setting('%1')").arg(QLatin1String(name))) && q.next()
                       ? q.value(0).toString()
                       : QString();
        };
        EXPECT_EQ(setting("jit"), "off");
        EXPECT_EQ(setting("max_parallel_workers_per_gather"), "0");
        second.BeginWriteBatch()->rollback();
        EXPECT_EQ(setting("default_toast_compression"), "lz4");
    }
    nuvro::mail::StoredServerIds one(first.database(), first.bSettings().dialect);
    nuvro::mail::StoredServerIds two(second.database(), second.bSettings().dialect);
    ASSERT_TRUE(one.available());
    ASSERT_TRUE(two.available());
    const QString account = QStringLiteral("dana@pop.example");
    EXPECT_EQ(one.claim(account, {"UID-1"}), (QSet<QByteArray>{"UID-1"}));
    one.stored("UID-1", 7);
    one.link(account);
    const auto batch = second.BeginWriteBatch();
    EXPECT_EQ(two.claim(account, {"UID-1", "UID-2"}), (QSet<QByteArray>{"UID-2"}));
    batch->rollback();
    EXPECT_EQ(two.load(QStringLiteral("dana@pop.example")), (QSet<QByteArray>{"UID-1"}));
    const auto stored = server->rows(database, QStringLiteral("SELECT msgID FROM tblNuvroStoredMail"));
    EXPECT_EQ(stored, (QList<QStringList>{{"7"}}));

    // A new message row gets its key from the server, and the office's truth values fit its columns.
    auto rs = first.ExecuteForEdit(QStringLiteral("SELECT * FROM tblCaseActEmails WHERE msgID=0"));
    rs->AddNew();
    rs->Fields(QStringLiteral("msgTo")).setValue(QStringLiteral("דנה"));
    rs->Fields(QStringLiteral("msgRead")).setValue(qint16{0});
    rs->Update();
    const int msgID = rs->Fields(QStringLiteral("msgID")).Value().toInt();
    EXPECT_GT(msgID, 0);
    rs->Fields(QStringLiteral("msgDocPath")).setValue(QStringLiteral("%1.eml").arg(msgID));
    rs->Update();
    EXPECT_EQ(server->rows(database, QStringLiteral("SELECT msgTo, msgDocPath FROM tblCaseActEmails")),
              (QList<QStringList>{{QStringLiteral("דנה"), QStringLiteral("%1.eml").arg(msgID)}}))
        << "no NUL after a text, whatever the driver";

    // Held changes of many rows go together (in one statement where the server takes that), each to
    // its own row.
    rs->HoldUpdates();
    for (int i = 0; i < 3; ++i) {
        rs->AddNew();
        rs->Fields(QStringLiteral("msgTo")).setValue(QStringLiteral("n%1").arg(i));
        rs->Update();
        rs->Fields(QStringLiteral("msgDocPath")).setValue(QStringLiteral("כהן %1.eml").arg(i));
        rs->Update();
    }
    rs->UpdateBatch();
    EXPECT_EQ(server->rows(database, QStringLiteral("SELECT msgTo, msgDocPath FROM tblCaseActEmails WHERE "
                                                    "msgTo LIKE 'n%' ORDER BY msgID")),
              (QList<QStringList>{{"n0", QStringLiteral("כהן 0.eml")},
                                  {"n1", QStringLiteral("כהן 1.eml")},
                                  {"n2", QStringLiteral("כהן 2.eml")}}));
    // A row changed twice before the batch goes keeps its later change.
    rs->Fields(QStringLiteral("msgDocPath")).setValue(QStringLiteral("first.eml"));
    rs->Update();
    rs->Fields(QStringLiteral("msgDocPath")).setValue(QStringLiteral("later.eml"));
    rs->Update();
    rs->UpdateBatch();
    EXPECT_EQ(
        server->rows(database, QStringLiteral("SELECT msgDocPath FROM tblCaseActEmails WHERE msgTo = 'n2'")),
        (QList<QStringList>{{QStringLiteral("later.eml")}}));
}

// Two workstations store the messages of one account in their batches at once, with only the
// program's grants: the second waits for the first's records, finds them and skips those messages.
TEST_P(ServerOffice, TwoWorkstationsStoreAMessageOnce) {
    OfficeSchemaOptions schema = GetParam().schema;
    schema.ownTable = true;
    database = server->createDatabase(schema);
    useIni(GetParam().odbc ? server->odbcIniSection(database) : server->iniSection(database));
    const QString account = QStringLiteral("dana@pop");
    nuvro::data::NuvroJumper jumpers[2];
    std::unique_ptr<nuvro::data::WriteBatch> batches[2];
    std::unique_ptr<nuvro::mail::StoredServerIds> records[2];
    for (int w = 0; w < 2; ++w) {
        jumpers[w].Init(true);
        ASSERT_FALSE(jumpers[w].SilentDataConnectError()) << jumpers[w].ConnectErrorText().toStdString();
        records[w] = std::make_unique<nuvro::mail::StoredServerIds>(jumpers[w].database(),
                                                                    jumpers[w].bSettings().dialect);
        ASSERT_TRUE(records[w]->available());
        batches[w] = jumpers[w].BeginWriteBatch();
    }
    // More than one statement's worth of ids, so that both ways of writing them are crossed.
    QSet<QByteArray> ids;
    for (int i = 0; i < 150; ++i) {
        ids.insert("UID-" + QByteArray::number(i));
    }
    EXPECT_EQ(records[0]->claim(account, ids), ids);
    auto rs = jumpers[0].ExecuteForEdit(QStringLiteral("SELECT * FROM tblCaseActEmails WHERE msgID=0"));
    rs->AddNew();
    rs->Fields(QStringLiteral("msgTo")).setValue(QStringLiteral("dana"));
    rs->Update();
    const qint32 msgID = rs->Fields(QStringLiteral("msgID")).Value().toInt();
    for (const QByteArray& id : ids) {
        records[0]->stored(id, msgID);
    }
    records[0]->link(account);
    batches[0]->commit(); // before the second claims: it would wait on the first's records
    EXPECT_EQ(records[1]->claim(account, ids + QSet<QByteArray>{"UID-new"}), (QSet<QByteArray>{"UID-new"}));
    batches[1]->commit();
    EXPECT_EQ(server->rows(database, QStringLiteral("SELECT msgID FROM tblCaseActEmails")),
              (QList<QStringList>{{QString::number(msgID)}}));
    EXPECT_EQ(server->rows(database, QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT msgID) FROM "
                                                    "tblNuvroStoredMail WHERE msgID = %1")
                                         .arg(msgID)),
              (QList<QStringList>{{QStringLiteral("150"), QStringLiteral("1")}}))
        << "every record names its row";
}

// The demo office fills a server database too, and its three due alarms come up.
TEST_P(ServerOffice, TheDemoOfficeRunsOnTheServer) {
    useIni(GetParam().odbc ? server->odbcIniSection(database, server->adminUser())
                           : server->iniSection(database, server->adminUser()));
    const auto office =
        nuvro::data::createDemoOffice(nuvro::data::Settings::load(QString()), QDateTime::currentDateTime());
    EXPECT_TRUE(office.filled);
    RecordingWindows windows;
    nuvro::globals().gUserName = QStringLiteral("Dana");
    nuvro::alarms::showDueAlarms(windows);
    EXPECT_EQ(windows.opened, (QList<qint32>{1, 2, 3}));
}

// Every Hebrew letter, and Latin letters whose UTF-16 shares their low byte with the first half of a
// surrogate pair, goes in as a bound value and is found by a quoted text exactly as written: none
// comes back with characters of what lay past it, nor fails the statement.
TEST_P(ServerOffice, EveryLetterIsStoredAndFoundAsWritten) {
    useIni(GetParam().odbc ? server->odbcIniSection(database, server->adminUser())
                           : server->iniSection(database, server->adminUser()));
    nuvro::data::NuvroJumper jumper;
    jumper.Init(true);
    ASSERT_FALSE(jumper.SilentDataConnectError()) << jumper.ConnectErrorText().toStdString();
    QSqlDatabase db = jumper.database();
    QString alphabet;
    for (char16_t c = u'א'; c <= u'ת'; ++c) {
        alphabet += QChar(c);
    }
    const QStringList texts = {alphabet, QStringLiteral(u"ØÙÚÛ ÀĘ"), QString(90, QChar(u'כ')),
                               QStringLiteral(u"טי"), QString()};
    for (int i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        nuvro::data::execPrepared(db,
                                  QStringLiteral("INSERT INTO tblCustomer (CustomerID, Lname, Pname) "
                                                 "VALUES (?, ?, ?)"),
                                  {100 + i, texts[i], texts[i] + QStringLiteral(u" ך")},
                                  QStringLiteral("test"));
        EXPECT_EQ(server->rows(database, QStringLiteral("SELECT Lname, Pname FROM tblCustomer "
                                                        "WHERE CustomerID = %1")
                                             .arg(100 + i)),
                  (QList<QStringList>{{texts[i], texts[i] + QStringLiteral(u" ך")}}));
        QSqlQuery found = nuvro::data::execPrepared(
            db, QStringLiteral("SELECT CustomerID FROM tblCustomer WHERE Pname = '%1 ך'").arg(texts[i]), {},
            QStringLiteral("test"));
        ASSERT_TRUE(found.next());
        EXPECT_EQ(found.value(0).toInt(), 100 + i);
        EXPECT_FALSE(found.next());
    }
}

// Without the right to create it, one line names the table and the file to run.
TEST_P(ServerOffice, AMissingTableTheLoginMayNotCreateIsNamedInTheLog) {
    nuvro::data::NuvroJumper jumper;
    jumper.Init(true);
    ASSERT_FALSE(jumper.SilentDataConnectError()) << jumper.ConnectErrorText().toStdString();
    const qsizetype before = activityLog().size();
    nuvro::mail::StoredServerIds records(jumper.database(), jumper.bSettings().dialect);
    EXPECT_FALSE(records.available());
    const QString added = activityLog().mid(before);
    EXPECT_TRUE(added.contains(QStringLiteral("tblNuvroStoredMail")) &&
                added.contains(GetParam().kind == DbKind::PostgreSQL
                                   ? QStringLiteral("docs/sql/postgresql.sql")
                                   : QStringLiteral("docs/sql/mariadb.sql")))
        << added.toStdString();
    EXPECT_EQ(added.count(u'\n'), 1);
}

// A row another workstation holds is waited for at most LockTimeoutSeconds, then the answer fails
// clearly; the alarm query itself reads past the lock.
TEST_P(ServerOffice, ARowLockIsWaitedForAtMostTheTimeout) {
    officeRows();
    act(1, 4, "ronit", "dana", "2024-03-05", on(), off());
    QString ini = GetParam().odbc ? server->odbcIniSection(database) : server->iniSection(database);
    useIni(ini + QStringLiteral("LockTimeoutSeconds=1\n"));
    const auto lock = server->lockRow(database, QStringLiteral("tblCaseAct"), QStringLiteral("ActID = 1"));

    RecordingWindows windows;
    nuvro::globals().gUserName = QStringLiteral("dana");
    nuvro::alarms::showDueAlarms(windows);
    EXPECT_EQ(windows.opened, (QList<qint32>{1}));

    QElapsedTimer waited;
    waited.start();
    EXPECT_THROW(nuvro::alarms::writeAcknowledgement(1, 0, true), nuvro::Error);
    EXPECT_LT(waited.elapsed(), 8000);
    EXPECT_GE(waited.elapsed(), 900);
}

const Way kWays[] = {
    {"PostgreSQLNative", DbKind::PostgreSQL, false, {}},
    {"PostgreSQLOdbcIntegerTruthTextDates",
     DbKind::PostgreSQL,
     true,
     {.integerTruth = true, .textDates = true}},
    {"MariaDBNative", DbKind::MariaDB, false, {}},
    {"MariaDBOdbcIntegerTruthTextDates", DbKind::MariaDB, true, {.integerTruth = true, .textDates = true}},
};

INSTANTIATE_TEST_SUITE_P(Servers, ServerOffice, ::testing::ValuesIn(kWays),
                         [](const ::testing::TestParamInfo<Way>& way) {
                             return std::string(way.param.name);
                         });

// The server is not there, or it is not the server the CA vouches for: no connection, and the
// reason (never the password) in the error text; a failed alarm query leaves one line in the log.
TEST(ServerFailures, UnreachableOrUntrustedServersFailWithTheirReason) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    DbServer& server = DbServer::shared(DbKind::PostgreSQL);
    const QString path = dir.filePath(QStringLiteral("OrvNuvroJumper.ini"));
    qputenv("ORV_NUVRO_JUMPER_INI", path.toUtf8());
    const auto write = [&](const QString& text) {
        QFile ini(path);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(text.toUtf8());
    };
    const QString password = server.password(server.appUser());

    // TLS verify-full against another CA of the same name.
    QString untrusted = server.iniSection(QStringLiteral("office"));
    untrusted.replace(server.caFile(), server.otherCaFile());
    write(untrusted);
    nuvro::data::NuvroJumper jumper;
    jumper.Init(true);
    EXPECT_TRUE(jumper.SilentDataConnectError());
    EXPECT_TRUE(jumper.ConnectErrorText().contains(QStringLiteral("certificate"), Qt::CaseInsensitive))
        << jumper.ConnectErrorText().toStdString();

    // A wrong port: nothing listens there.
    write(QStringLiteral("[Database]\nDriver=postgresql\nHost=127.0.0.1\nPort=1\nDatabase=office\nUser=%1\n"
                         "Password=%2\n")
              .arg(server.appUser(), password));
    jumper.Init(true);
    EXPECT_TRUE(jumper.SilentDataConnectError());
    EXPECT_FALSE(jumper.ConnectErrorText().contains(password));

    RecordingWindows windows;
    const qsizetype before = activityLog().size();
    nuvro::alarms::showDueAlarms(windows);
    const QString added = activityLog().mid(before);
    EXPECT_TRUE(added.startsWith(QStringLiteral("ShowAlarm: Cannot connect"))) << added.toStdString();
    EXPECT_FALSE(added.contains(password));
    EXPECT_TRUE(windows.opened.isEmpty());
    qunsetenv("ORV_NUVRO_JUMPER_INI");
}

// The server dies while a batch of messages is stored: the next write fails with the reason instead
// of hanging, nothing of the batch stays, and once the server is back a new connection stores again.
TEST(ServerFailures, AServerKilledMidBatchLeavesNothingOfIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    DbServer server(DbKind::PostgreSQL);
    const QString database = server.createDatabase();
    // The test server does not wait for the disk on commit: the schema goes there before the kill.
    server.runScript(database, QStringLiteral("CHECKPOINT;"));
    const QString path = dir.filePath(QStringLiteral("OrvNuvroJumper.ini"));
    QFile ini(path);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(server.iniSection(database).toUtf8());
    ini.close();
    qputenv("ORV_NUVRO_JUMPER_INI", path.toUtf8());

    const auto store = [](nuvro::data::Recordset& rs) {
        rs.AddNew();
        rs.Fields(QStringLiteral("msgTo")).setValue(QStringLiteral("dana"));
        rs.Update();
    };
    {
        nuvro::data::NuvroJumper jumper;
        jumper.Init(true);
        ASSERT_FALSE(jumper.SilentDataConnectError()) << jumper.ConnectErrorText().toStdString();
        const auto batch = jumper.BeginWriteBatch();
        auto rs = jumper.ExecuteForEdit(QStringLiteral("SELECT * FROM tblCaseActEmails WHERE msgID=0"));
        store(*rs);
        server.kill();
        QElapsedTimer took;
        took.start();
        EXPECT_THROW(store(*rs), nuvro::Error);
        EXPECT_LT(took.elapsed(), 10000);
        batch->rollback();
    }
    server.restart();
    EXPECT_TRUE(server.rows(database, QStringLiteral("SELECT msgID FROM tblCaseActEmails")).isEmpty());
    nuvro::data::NuvroJumper again;
    again.Init(true);
    ASSERT_FALSE(again.SilentDataConnectError()) << again.ConnectErrorText().toStdString();
    auto rs = again.ExecuteForEdit(QStringLiteral("SELECT * FROM tblCaseActEmails WHERE msgID=0"));
    store(*rs);
    EXPECT_EQ(server.rows(database, QStringLiteral("SELECT COUNT(*) FROM tblCaseActEmails")),
              (QList<QStringList>{{"1"}}));
    qunsetenv("ORV_NUVRO_JUMPER_INI");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
