// The database servers the server tests run against: what the program will meet there must
// really hold (schema in the server's own types, logins with only their grants, TLS checked
// against the test CA, the ODBC drivers), and a server killed or stopped must come back or go
// away without leaving anything running.

#include "common/DbServers.h"

#include "common/QtPrinters.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTime>
#include <gtest/gtest.h>
#include <sys/types.h>

using nuvro::testing::DbKind;
using nuvro::testing::DbServer;
using nuvro::testing::OfficeSchemaOptions;

namespace {

// A login's own connection, by Qt's native driver, with connect options given.
QSqlDatabase connectAs(DbServer& server, const QString& database, const QString& user, const QString& options,
                       const QString& name) {
    // The connection is registered under name, and a second one with the same name would replace
    // the first. The result of open() is not returned: callers ask isOpen(). They also have to
    // remove the name once their handles are gone.
    QSqlDatabase db = QSqlDatabase::addDatabase(server.qtDriver(), name);
    db.setHostName(server.host());
    db.setPort(server.port());
    db.setDatabaseName(database);
    db.setUserName(user);
    db.setPassword(server.password(user));
    db.setConnectOptions(options);
    db.open();
    return db;
}

// A process that has ended but that no one has reaped yet counts as gone.
bool running(pid_t pid) {
    // No stat file means no such process.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The line reads "pid (name) state ...", and the name may itself hold blanks and parentheses.
    // For "4711 (a (b) c) S 1" the last ") " is the one before S, so the state is the character
    // two places on. Z marks a zombie.
    const qsizetype end = text.lastIndexOf(") ");
    return end > 0 && text.mid(end + 2, 1) != "Z";
}

// Reports a refused statement as false, for the tests that expect a refusal as a normal outcome;
// DbServer's own exec throws instead.
bool execOn(QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    return q.exec(sql);
}

class DbServersTest : public ::testing::TestWithParam<DbKind> {
protected:
    // One server per kind serves the tests that call this, so those that write make a database of
    // their own and do not see each other's rows.
    DbServer& server() { return DbServer::shared(GetParam()); }
};

TEST_P(DbServersTest, OfficeSchemaInTheServersOwnTypes) {
    DbServer& s = server();
    const QString db = s.createDatabase();
    // The kind row goes in first because the tblCaseAct row below refers to ActKindID 1.
    s.exec(
        db,
        QStringLiteral("INSERT INTO tblBankActKind (ActKindID, ActKindSugID, ActKindTeur) VALUES (1, 4, ?)"),
        {QString::fromUtf8("תזכורת")});
    s.exec(db, QStringLiteral("INSERT INTO tblBankOwner (OwenrName) VALUES (?)"),
           {QString::fromUtf8("Dana Levi")});
    s.exec(db, QStringLiteral(
                   "INSERT INTO tblCaseAct (ActKindID, Lsender, LReciver, ActDoneFlag, ActAlarm, "
                   "ActAlarmDate, ActAlarmTime) VALUES (1, 'dana levi', '', false, true, '2026-12-18', "
                   "'09:30:00')"));

    // User names compare without letter case; truth, date and time columns are typed.
    EXPECT_EQ(
        s.rows(db, QStringLiteral("SELECT Oid FROM tblBankOwner WHERE OwenrName = ?"), {"DANA LEVI"}).size(),
        1);
    // The row holds 'dana levi' and is found by 'Dana Levi'; the check before it differs in case
    // the other way, with a bound value.
    EXPECT_EQ(s.rows(db, QStringLiteral("SELECT ActID FROM tblCaseAct WHERE Lsender = 'Dana Levi'")).size(),
              1);
    // rows() hands back texts, so a plain query is needed to see which type the driver reports for
    // each column.
    QSqlQuery typed(s.open(db));
    ASSERT_TRUE(typed.exec(QStringLiteral("SELECT ActAlarm, ActAlarmDate, ActAlarmTime FROM tblCaseAct")) &&
                typed.next());
    EXPECT_EQ(typed.value(1).metaType().id(), QMetaType::QDate);
    EXPECT_EQ(typed.value(1).toDate(), QDate(2026, 12, 18));
    EXPECT_EQ(typed.value(2).toTime(), QTime(9, 30));
    // In MariaDB BOOLEAN is another name for TINYINT(1), so only PostgreSQL can report a real
    // truth type.
    if (GetParam() == DbKind::PostgreSQL) {
        EXPECT_EQ(typed.value(0).metaType().id(), QMetaType::Bool);
    }
    // A text that is not a date is refused.
    EXPECT_THROW(s.exec(db, QStringLiteral("UPDATE tblCaseAct SET ActAlarmDate = 'tomorrow at ten'")),
                 std::runtime_error);

    // Keys are the server's own: the next message row takes the next number.
    s.exec(db, QStringLiteral("INSERT INTO tblCaseActEmails (msgTo) VALUES ('a')"));
    s.exec(db, QStringLiteral("INSERT INTO tblCaseActEmails (msgTo) VALUES ('b')"));
    // The database is new, so numbering starts at 1: 'a' gets 1 and 'b' gets 2.
    EXPECT_EQ(s.rows(db, QStringLiteral("SELECT msgID FROM tblCaseActEmails ORDER BY msgID")),
              (QList<QStringList>{{"1"}, {"2"}}));
}

TEST_P(DbServersTest, VariantsAsOfficesMakeTheirColumns) {
    DbServer& s = server();
    // Options not named here keep their defaults. The three named ones give integer truth columns,
    // text dates and the tblNuvroStoredMail table used below.
    const QString db = s.createDatabase({.integerTruth = true, .textDates = true, .ownTable = true});
    s.exec(db, QStringLiteral("INSERT INTO tblBankActKind (ActKindID) VALUES (1)"));
    // Access-style truth (-1) and text dates are kept as given.
    s.exec(db, QStringLiteral(
                   "INSERT INTO tblCaseAct (ActKindID, ActAlarm, ActDoneFlag, ActAlarmDate, ActAlarmTime) "
                   "VALUES (1, -1, 0, '20261218', '09:30:00')"));
    // The date comes back without dashes, which shows that the column is text: a date column would
    // give 2026-12-18.
    EXPECT_EQ(s.rows(db, QStringLiteral("SELECT ActAlarm, ActAlarmDate FROM tblCaseAct")),
              (QList<QStringList>{{"-1", "20261218"}}));
    // The program's table keys a message by account and server id, letter case and all.
    s.exec(db, QStringLiteral(
                   "INSERT INTO tblNuvroStoredMail (Account, ServerId, msgID) VALUES ('a@h', 'Ab1', 1)"));
    // 'aB1' differs from 'Ab1' only in letter case, so this insert must pass; under a comparison
    // that ignores case it would collide with the row before.
    s.exec(db, QStringLiteral(
                   "INSERT INTO tblNuvroStoredMail (Account, ServerId, msgID) VALUES ('a@h', 'aB1', 2)"));
    // The same account and server id must be refused although msgID is new, so the message number
    // is not what makes a row unique.
    EXPECT_THROW(
        s.exec(db, QStringLiteral(
                       "INSERT INTO tblNuvroStoredMail (Account, ServerId, msgID) VALUES ('a@h', 'Ab1', 3)")),
        std::runtime_error);

    // An empty database has no tables at all, not merely tables without rows.
    const QString bare = s.createDatabase({.empty = true});
    EXPECT_TRUE(s.open(bare).tables().isEmpty());
}

TEST_P(DbServersTest, LoginsHaveOnlyTheirGrants) {
    DbServer& s = server();
    const QString db = s.createDatabase();
    s.exec(db, QStringLiteral("INSERT INTO tblBankActKind (ActKindID) VALUES (1)"));
    s.exec(db, QStringLiteral("INSERT INTO tblCaseAct (ActKindID, ActTeur) VALUES (1, 'x')"));

    // The rows above are written by the server helper; from here on the statements run with the
    // rights of the program's login.
    QSqlDatabase app = s.open(db, s.appUser());
    struct Case {
        const char* sql;
        bool allowed;
    };
    // The cases run in order on one database: the row for 'dana' is inserted before it is updated.
    // The two updates of tblCaseAct differ in their columns, ActAlarm and its neighbours against
    // ActTeur, so the grant has to be by column and not for the whole table.
    const Case cases[] = {
        {"SELECT * FROM tblCaseAct INNER JOIN tblBankActKind ON tblBankActKind.ActKindID = "
         "tblCaseAct.ActKindID",
         true},
        {"SELECT * FROM tblBankOwner INNER JOIN tblBankOwnerEmail ON tblBankOwner.Oid = "
         "tblBankOwnerEmail.Oid",
         true},
        {"UPDATE tblCaseAct SET ActAlarm = false, ActDoneFlag = true, ActAlarmDate = '2026-12-19', "
         "ActAlarmTime = '10:00:00' WHERE ActID = 1",
         true},
        {"INSERT INTO tblCaseActEmails (msgTo) VALUES ('dana')", true},
        {"UPDATE tblCaseActEmails SET msgDocPath = 'x' WHERE msgTo = 'dana'", true},
        {"UPDATE tblCaseAct SET ActTeur = 'changed' WHERE ActID = 1", false},
        {"DELETE FROM tblCaseActEmails", false},
        {"INSERT INTO tblBankOwner (OwenrName) VALUES ('intruder')", false},
        {"CREATE TABLE tblNuvroStoredMail (Account varchar(10))", false},
    };
    // A true result says that the statement was permitted and ran, not that it changed a row.
    for (const Case& c : cases)
        EXPECT_EQ(execOn(app, QString::fromLatin1(c.sql)), c.allowed) << c.sql;

    // The owner runs the very statement the program's login was refused, which shows that the
    // refusal came from missing rights and not from the SQL. It has to come after the cases, while
    // the table does not exist yet.
    QSqlDatabase owner = s.open(db, s.ownerUser());
    EXPECT_TRUE(execOn(owner, QStringLiteral("CREATE TABLE tblNuvroStoredMail (Account varchar(10))")))
        << owner.lastError().text().toStdString();
}

TEST_P(DbServersTest, TlsIsCheckedAgainstTheTestCa) {
    DbServer& s = server();
    {
        // The handles and the query live in this block because Qt wants them gone before
        // removeDatabase; otherwise it warns that the connection is still in use.
        QSqlDatabase good =
            connectAs(s, QStringLiteral("office"), s.appUser(), s.nativeOptions(true), "tls-good");
        EXPECT_TRUE(good.isOpen()) << good.lastError().text().toStdString();
        QSqlQuery q(good);
        // PostgreSQL is asked about this very session and answers with a truth value in column 0.
        // MariaDB answers with a name and a value, so the protocol, such as "TLSv1.3", is in
        // column 1 and is empty without encryption.
        const QString ask = GetParam() == DbKind::PostgreSQL
                                ? QStringLiteral("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()")
                                : QStringLiteral("SHOW STATUS LIKE 'Ssl_version'");
        ASSERT_TRUE(q.exec(ask) && q.next());
        EXPECT_TRUE(GetParam() == DbKind::PostgreSQL ? q.value(0).toBool()
                                                     : q.value(1).toString().startsWith("TLS"));

        // Only the CA file differs from the connection that has just opened, so a failure here
        // comes from checking the certificate.
        QSqlDatabase forged = connectAs(s, QStringLiteral("office"), s.appUser(),
                                        s.nativeOptions(true, s.otherCaFile()), "tls-forged");
        EXPECT_FALSE(forged.isOpen());
    }
    QSqlDatabase::removeDatabase("tls-good");
    QSqlDatabase::removeDatabase("tls-forged");
}

TEST_P(DbServersTest, OdbcConnectionStringsReachTheServerWithoutLogs) {
    DbServer& s = server();
    // Each setting is "NAME=value", cut at the first equals sign: "A=b=c" sets A to "b=c". The
    // variables have to be in place before the first ODBC connection, and they stay set for the
    // rest of the process.
    for (const QString& setting : s.odbcEnvironment())
        qputenv(setting.section(u'=', 0, 0).toLatin1(), setting.section(u'=', 1).toUtf8());
    const QString logName = QStringLiteral("psqlodbc_%1_").arg(QCoreApplication::applicationName());
    const auto logs = [&] {
        return QDir(QStringLiteral("/tmp")).entryList({logName + u'*'}, QDir::Files).size();
    };
    // Counting before and after lets files left in /tmp by earlier runs be, as only a new one
    // changes the number.
    const auto before = logs();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("odbc"));
        db.setDatabaseName(s.odbcConnectionString(QStringLiteral("office")));
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM tblCaseAct")) && q.next())
            << q.lastError().text().toStdString();

        // The connection string is the same but for the path of the CA file, so the driver has to
        // reject the server's certificate.
        QSqlDatabase forged =
            QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("odbc-forged"));
        forged.setDatabaseName(
            s.odbcConnectionString(QStringLiteral("office")).replace(s.caFile(), s.otherCaFile()));
        EXPECT_FALSE(forged.open());
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("odbc"));
    QSqlDatabase::removeDatabase(QStringLiteral("odbc-forged"));
    EXPECT_EQ(logs(), before);
}

TEST_P(DbServersTest, RowLockHeldByAnotherSession) {
    DbServer& s = server();
    const QString db = s.createDatabase();
    s.exec(db, QStringLiteral("INSERT INTO tblBankActKind (ActKindID) VALUES (1)"));
    s.exec(db, QStringLiteral("INSERT INTO tblCaseAct (ActKindID) VALUES (1)"));
    // The blocked update should fail soon: PostgreSQL by default waits without limit and InnoDB 50
    // seconds. InnoDB's limit is set here in whole seconds, hence 1 against 300 ms.
    const QString wait = GetParam() == DbKind::PostgreSQL
                             ? QStringLiteral("SET lock_timeout = '300ms'")
                             : QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1");
    QSqlDatabase app = s.open(db, s.appUser());
    ASSERT_TRUE(execOn(app, wait));
    const QString answer = QStringLiteral("UPDATE tblCaseAct SET ActAlarm = false WHERE ActID = 1");
    {
        // The lock lasts as long as this object, so it needs a name: a temporary would be gone
        // before the update is tried.
        auto lock = s.lockRow(db, QStringLiteral("tblCaseAct"), QStringLiteral("ActID = 1"));
        EXPECT_FALSE(execOn(app, answer));
    }
    // The same statement in the same session now passes, so it was the lock that stopped it, and
    // the timeout did not spoil the connection.
    EXPECT_TRUE(execOn(app, answer)) << app.lastError().text().toStdString();
}

// The server's main process, as its folder names it.
pid_t serverPid(const DbServer& s) {
    // Both files hold the process number on their first line. A file that cannot be opened, or a
    // line that is not a number, gives 0.
    QFile f(s.folder() + (s.kind() == DbKind::PostgreSQL ? QStringLiteral("/pg/data/postmaster.pid")
                                                         : QStringLiteral("/mariadb/launch.pid")));
    return f.open(QIODevice::ReadOnly) ? static_cast<pid_t>(f.readLine().trimmed().toInt()) : 0;
}

// System V shared memory that a process made and that is still there (PostgreSQL keeps a small
// segment for as long as it runs).
bool sharedMemoryOf(pid_t pid) {
    QFile f(QStringLiteral("/proc/sysvipc/shm"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    f.readLine(); // the header
    while (!f.atEnd()) {
        // The columns are padded with blanks, which simplified() reduces to one each. They begin
        // with key, shmid, perms, size and cpid, so index 4 is the process that made the segment.
        const QList<QByteArray> fields = f.readLine().simplified().split(' ');
        if (fields.size() > 4 && fields[4].toInt() == pid)
            return true;
    }
    return false;
}

// A server of its own: killed, it drops its connections and comes back with what was committed;
// stopped, nothing of it runs and its shared memory is gone, also that of the
// process that was killed.
TEST_P(DbServersTest, KilledServerComesBackAndStopsWithoutLeftovers) {
    // Killing the shared server would take it away from the other tests.
    auto s = std::make_unique<DbServer>(GetParam());
    const QString db = s->createDatabase();
    s->exec(db, QStringLiteral("INSERT INTO tblBankOwner (OwenrName) VALUES ('kept')"));
    const pid_t killed = serverPid(*s);
    // With 0 the later check would pass without looking at any server, since running(0) finds no
    // stat file.
    ASSERT_GT(killed, 0);
    {
        // The login connects before the kill, so the failing query shows that an open connection
        // is lost, not that a new one is refused. The block drops the dead handle before the
        // restart.
        QSqlDatabase app = s->open(db, s->appUser());
        s->kill();
        QSqlQuery lost(app);
        EXPECT_FALSE(lost.exec(QStringLiteral("SELECT COUNT(*) FROM tblBankOwner")));
    }
    EXPECT_FALSE(running(killed));
    s->restart();
    // The row was committed before the kill, so it has to survive although the server had no
    // chance to shut down in order.
    EXPECT_EQ(s->rows(db, QStringLiteral("SELECT OwenrName FROM tblBankOwner")),
              (QList<QStringList>{{"kept"}}));

    // Its process, not its port, tells: a freed port may go to another test's server at once.
    const pid_t stopped = serverPid(*s);
    // The process number has to be read before this call, because PostgreSQL deletes
    // postmaster.pid when it shuts down.
    s->stop();
    EXPECT_FALSE(running(stopped)) << "the stopped server still runs";
    // Started once more so that the destructor, too, is tested on a running server.
    s->restart();

    // A restart makes a new process, so the earlier numbers say nothing about this one.
    const pid_t last = serverPid(*s);
    ASSERT_GT(last, 0);
    s.reset();
    EXPECT_FALSE(running(last)) << "the server still runs";
    // A killed process cannot remove its own segment, so this one is looked for by the number
    // noted before the kill.
    EXPECT_FALSE(sharedMemoryOf(killed));
    EXPECT_FALSE(sharedMemoryOf(last));
}

INSTANTIATE_TEST_SUITE_P(Servers, DbServersTest, ::testing::Values(DbKind::PostgreSQL, DbKind::MariaDB),
                         [](const ::testing::TestParamInfo<DbKind>& server) {
                             // The text becomes the end of the test's name, as in
                             // Servers/DbServersTest.RowLockHeldByAnotherSession/MariaDB, where
                             // GoogleTest takes only letters, digits and underscores.
                             return std::string(server.param == DbKind::PostgreSQL ? "PostgreSQL"
                                                                                   : "MariaDB");
                         });

} // namespace

int main(int argc, char** argv) {
    // Qt needs the application object before it loads SQL driver plugins, and the ODBC test takes
    // the application's name from it.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
