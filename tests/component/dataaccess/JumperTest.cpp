/*
 * Runs NuvroJumper and its recordsets against a real SQLite file, from creating and upgrading the
 * schema to editing rows, batches and failed starts. ExecuteNonQuery supplies the recordsets that
 * are read, ExecuteForEdit those that are edited. A call to connect() starts another component on
 * the same office.db, so many tests write through one and look through a second to see what has
 * reached the database. Where the state of the file after closing matters, the component and its
 * recordsets must leave their scope first.
 */
#include "OfficeFolder.h"
#include "platform/dataaccess/AdoErrors.h"
#include "platform/dataaccess/NuvroJumper.h"
#include "platform/dataaccess/OfficeSchema.h"
#include "platform/error/Error.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>

using namespace nuvro;
using namespace nuvro::data;

namespace {

class JumperTest : public OfficeFolder {
protected:
    // Turns a throw into a number, so a test can compare it and carry on. 0 stands for an action
    // that threw nothing, so a comparison with a nonzero error number also fails when the action
    // succeeds. An exception of another type is not caught here and fails the test.
    qint32 errorNumberOf(const std::function<void()>& action) const {
        try {
            action();
        } catch (const Error& e) {
            return e.number();
        }
        return 0;
    }
};

TEST_F(JumperTest, FirstInitCreatesTheOfficeDatabaseWithItsTables) {
    // Without this the check after connect() would prove nothing: the file has to come from Init.
    ASSERT_FALSE(QFileInfo::exists(file("office.db")));
    auto jumper = connect();
    EXPECT_TRUE(QFileInfo::exists(file("office.db")));

    // The name pattern leaves out SQLite's own sqlite_ tables, and the sort makes the exact list
    // comparison below stable. A table added to the schema has to be added to that list too.
    auto rs = jumper->ExecuteNonQuery(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'tbl%' ORDER BY name");
    QStringList tables;
    for (; !rs->Eof(); rs->MoveNext()) {
        tables << rs->Fields("name").Value().toString();
    }
    EXPECT_EQ(tables, QStringList({"tblBankActKind", "tblBankOwner", "tblBankOwnerEmail", "tblCase",
                                   "tblCaseAct", "tblCaseActEmails", "tblCaseActInvites", "tblCustomer"}));
    auto mode = jumper->ExecuteNonQuery("PRAGMA journal_mode");
    EXPECT_EQ(mode->Fields("journal_mode").Value().toString(), "wal");
}

TEST_F(JumperTest, ExistingRowsSurviveAnotherInit) {
    // The unnamed component is gone when this statement ends, so the next line runs a second Init
    // over a file that already holds row 7. Schema work that recreated the table would lose it.
    connect()->ExecuteNonQuery("INSERT INTO tblBankOwner (Oid, OwenrName) VALUES (7, 'dana')");
    auto rs = connect()->ExecuteNonQuery("SELECT OwenrName FROM tblBankOwner WHERE Oid = 7");
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->Fields("OwenrName").Value().toString(), "dana");
}

TEST_F(JumperTest, ADatabaseOfAnEarlierVersionGetsTheIndexesOfThisOneOnInit) {
    // As an earlier version left it: one index missing, the names indexed letter case and all.
    auto earlier = connect();
    // This index is simply missing, while the ones in the loop below have a predecessor under
    // another name.
    earlier->ExecuteNonQuery("DROP INDEX ixCaseActOpenAlarm");
    for (const char* name : {"ixCaseActAlarmSenderNoCase", "ixCaseActAlarmReceiverNoCase",
                             "ixCaseActInvitesOnameNoCase", "ixBankOwnerNameNoCase"}) {
        earlier->ExecuteNonQuery(QStringLiteral("DROP INDEX %1").arg(name));
    }
    // Neither of these two old names is in the expected list, so Init has to drop them as well as
    // create their NoCase successors.
    earlier->ExecuteNonQuery("CREATE INDEX ixCaseActAlarmSender ON tblCaseAct (Lsender, ActAlarmDate, "
                             "ActAlarmTime) WHERE ActAlarm = 1 AND IFNULL(ActDoneFlag, 0) = 0");
    earlier->ExecuteNonQuery("CREATE INDEX ixBankOwnerName ON tblBankOwner (OwenrName)");
    // Lets go of the component first, so that the next Init is a fresh start on the altered file.
    earlier.reset();

    // SQLite stores no SQL text for the indexes it makes itself for key and unique constraints, so
    // this condition leaves just those made by CREATE INDEX.
    auto rs = connect()->ExecuteNonQuery(
        "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name");
    QStringList indexes;
    for (; !rs->Eof(); rs->MoveNext()) {
        indexes << rs->Fields("name").Value().toString();
    }
    EXPECT_EQ(indexes, QStringList({"ixBankOwnerEmailOid", "ixBankOwnerNameNoCase",
                                    "ixCaseActAlarmReceiverNoCase", "ixCaseActAlarmSenderNoCase",
                                    "ixCaseActInvitesOnameNoCase", "ixCaseActOpenAlarm"}));
}

// An office database that exists is the office's: opening and writing it leaves it in rollback-journal
// mode (the file format's version bytes 18 and 19 stay 1; 2 would mean a write-ahead log).
TEST_F(JumperTest, AnOfficeDatabaseInRollbackJournalModeKeepsItsMode) {
    {
        // A plain Qt connection makes the file, so the component later finds a database that it
        // did not create. SQLite's default for a new file is the rollback journal.
        QSqlDatabase own = QSqlDatabase::addDatabase("QSQLITE", "office-own");
        own.setDatabaseName(file("office.db"));
        ASSERT_TRUE(own.open());
        ASSERT_TRUE(
            QSqlQuery(own).exec("CREATE TABLE tblCustomer (CustomerID INTEGER PRIMARY KEY, Lname TEXT)"));
        own.close();
    }
    // Has to follow the block above: Qt wants no QSqlDatabase handle left on a connection when it
    // is removed.
    QSqlDatabase::removeDatabase("office-own");
    // Bytes 18 and 19 are the last two of the 20 read. A file that cannot be opened gives an empty
    // array, which differs from the two expected bytes and so fails the comparison.
    const auto versionBytes = [&] {
        QFile f(file("office.db"));
        return f.open(QIODevice::ReadOnly) ? f.read(20).mid(18, 2) : QByteArray();
    };
    ASSERT_EQ(versionBytes(), QByteArray("\x01\x01", 2));

    {
        auto jumper = connect();
        jumper->ExecuteNonQuery("INSERT INTO tblCustomer (CustomerID, Lname) VALUES (1, 'x')");
        EXPECT_EQ(jumper->ExecuteNonQuery("PRAGMA journal_mode")->Fields("journal_mode").Value().toString(),
                  "delete");
        // Looked for while the connection is still open, because SQLite normally deletes the log
        // when the last connection closes.
        EXPECT_FALSE(QFileInfo::exists(file("office.db-wal")));
    }
    EXPECT_EQ(versionBytes(), QByteArray("\x01\x01", 2));
}

// The start-up check opens a whole database read-only and leaves it as it is; the schema work is done
// only for a database that is missing or lacking.
TEST_F(JumperTest, CheckOpensAWholeDatabaseReadOnlyAndCompletesOnlyWhatIsLacking) {
    // Like connect(), but started with InitForCheck. A caller that ignores the result closes the
    // component at once; one that keeps it can test what the opened connection allows.
    const auto check = [&] {
        auto jumper = std::make_unique<NuvroJumper>(path());
        jumper->InitForCheck();
        EXPECT_FALSE(jumper->SilentDataConnectError()) << jumper->ConnectErrorText().toStdString();
        return jumper;
    };
    const auto indexCount = [&] {
        return connect()
            ->ExecuteNonQuery("SELECT COUNT(*) AS n FROM sqlite_master WHERE name = 'ixCaseActOpenAlarm'")
            ->Fields("n")
            .Value()
            .toInt();
    };

    check(); // missing: made whole, with a write-ahead log
    EXPECT_EQ(indexCount(), 1);
    EXPECT_EQ(connect()->ExecuteNonQuery("PRAGMA journal_mode")->Fields("journal_mode").Value().toString(),
              "wal");

    {
        // Kept in a variable so that the INSERT goes through the very connection the check opened;
        // its refusal shows that this connection is read-only.
        auto whole = check();
        EXPECT_EQ(
            errorNumberOf([&] { whole->ExecuteNonQuery("INSERT INTO tblCustomer (CustomerID) VALUES (1)"); }),
            errnum::DatabaseError);
    }

    connect()->ExecuteNonQuery("DROP INDEX ixCaseActOpenAlarm");
    check(); // lacking: completed
    EXPECT_EQ(indexCount(), 1);
}

TEST_F(JumperTest, NonSelectGivesAClosedRecordsetAndSelectGivesRowsWithNulls) {
    auto jumper = connect();
    // Row 1 has a NULL Pname and row 2 an empty Lname, so the reads below can tell the two apart.
    // An INSERT yields no rows, hence State 0 (closed), where the SELECT gives State 1 (open).
    auto done = jumper->ExecuteNonQuery(
        "INSERT INTO tblCustomer (CustomerID, Lname, Pname) VALUES (1, 'לוי', NULL), (2, '', 'אבי')");
    EXPECT_EQ(done->State(), 0);

    auto rs = jumper->ExecuteNonQuery("SELECT * FROM tblCustomer ORDER BY CustomerID");
    EXPECT_EQ(rs->State(), 1);
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->Fields("lname").Value().toString(), QString::fromUtf8("לוי")); // names ignore case
    EXPECT_TRUE(rs->Fields("Pname").Value().isNull());
    rs->MoveNext();
    EXPECT_FALSE(rs->Fields("Lname").Value().isNull()); // empty text is not NULL
    EXPECT_EQ(rs->Fields("Lname").Value().toString(), "");
    rs->MoveNext();
    EXPECT_TRUE(rs->Eof());
    // Moving back from past the end is allowed as long as there are rows, so a recordset can be
    // walked again.
    rs->MoveFirst();
    EXPECT_EQ(rs->Fields("CustomerID").Value().toInt(), 1);
}

TEST_F(JumperTest, RecordsetMisuseRaisesTheRecordsetErrors) {
    auto jumper = connect();
    // With no rows there is no current record, and even MoveFirst raises. Callers have to ask Eof
    // first.
    auto empty = jumper->ExecuteNonQuery("SELECT * FROM tblCustomer");
    EXPECT_TRUE(empty->Eof());
    EXPECT_EQ(errorNumberOf([&] { empty->Fields("Lname").Value(); }), adoerr::NoCurrentRecord);
    EXPECT_EQ(errorNumberOf([&] { empty->MoveNext(); }), adoerr::NoCurrentRecord);
    EXPECT_EQ(errorNumberOf([&] { empty->MoveFirst(); }), adoerr::NoCurrentRecord);

    jumper->ExecuteNonQuery("INSERT INTO tblCustomer (CustomerID) VALUES (1)");
    // This recordset has a row but comes from ExecuteNonQuery, so setValue and AddNew are refused
    // at the call itself, before any Update.
    auto rs = jumper->ExecuteNonQuery("SELECT * FROM tblCustomer");
    EXPECT_EQ(errorNumberOf([&] { rs->Fields("NoSuchColumn").Value(); }), adoerr::ItemNotFound);
    EXPECT_EQ(errorNumberOf([&] { rs->Fields("Lname").setValue("x"); }), adoerr::NotUpdatable);
    EXPECT_EQ(errorNumberOf([&] { rs->AddNew(); }), adoerr::NotUpdatable);
    rs->Close();
    EXPECT_EQ(rs->State(), 0);
    // Once closed, even Eof raises, while State can still be asked.
    EXPECT_EQ(errorNumberOf([&] { (void)rs->Eof(); }), adoerr::ObjectClosed);
    rs->Close(); // closing twice is harmless

    EXPECT_EQ(errorNumberOf([&] { jumper->ExecuteNonQuery("SELECT * FROM tblNothing"); }),
              errnum::DatabaseError);
}

TEST_F(JumperTest, NewRowIsInsertedReadBackAndUpdatedByItsKey) {
    auto jumper = connect();
    // The condition matches nothing, so the result is open and empty: it supplies the columns for
    // adding rows without loading stored ones.
    auto rs = jumper->ExecuteForEdit("SELECT * FROM tblCaseActEmails WHERE msgID=0");
    ASSERT_EQ(rs->State(), 1);
    EXPECT_TRUE(rs->Eof());

    std::vector<int> ids;
    for (const char* subject : {"שלום", "second"}) {
        rs->AddNew();
        // AddNew makes the new row current, so Eof turns false before anything is stored.
        EXPECT_FALSE(rs->Eof());
        // Holds both kinds of quote, which would break a statement if the text were pasted into
        // it. It has to come back unchanged below.
        rs->Fields("msgFrom").setValue(QString::fromUtf8("\"O'Hara\" <o@example.com>\""));
        rs->Fields("msgSubject").setValue(QString::fromUtf8(subject));
        rs->Fields("msgBody").setValue(QVariant()); // NULL stays NULL
        rs->Fields("msgRead").setValue(qint16(0));
        rs->Update();
        // The key was not set here: the database assigns it on the insert, and Update makes it
        // readable in the same row.
        const QVariant id = rs->Fields("msgID").Value();
        ASSERT_TRUE(id.isValid());
        ids.push_back(id.toInt());
        // The path contains the key, so it needs a second Update. With key 1 it becomes
        // shared/tmpEmails/1.eml, and that Update must change the stored row, not insert another.
        rs->Fields("msgDocPath").setValue(QStringLiteral("shared/tmpEmails/%1.eml").arg(ids.back()));
        rs->Update();
    }
    EXPECT_GT(ids[0], 0);
    EXPECT_EQ(ids[1], ids[0] + 1);
    rs->Close();

    auto check = jumper->ExecuteNonQuery("SELECT * FROM tblCaseActEmails ORDER BY msgID");
    for (int id : ids) {
        ASSERT_FALSE(check->Eof());
        EXPECT_EQ(check->Fields("msgID").Value().toInt(), id);
        EXPECT_EQ(check->Fields("msgDocPath").Value().toString(),
                  QStringLiteral("shared/tmpEmails/%1.eml").arg(id));
        EXPECT_EQ(check->Fields("msgFrom").Value().toString(),
                  QString::fromUtf8("\"O'Hara\" <o@example.com>\""));
        EXPECT_TRUE(check->Fields("msgBody").Value().isNull());
        // This column was left unset and has no default that shows, so it reads as NULL, unlike
        // msgType below.
        EXPECT_TRUE(check->Fields("msgFiles").Value().isNull());
        EXPECT_EQ(check->Fields("msgType").Value().toInt(), 0); // the table's default shows
        check->MoveNext();
    }
    // Two rows and then the end: the second Update of each row added nothing.
    EXPECT_TRUE(check->Eof());
}

TEST_F(JumperTest, EditingExistingRowsWritesOnlyThatRow) {
    auto jumper = connect();
    jumper->ExecuteNonQuery("INSERT INTO tblBankOwner (Oid, OwenrName) VALUES (1, 'a'), (2, 'b')");
    // The table name is in brackets and the key is the second column; the edit must still find its
    // table and row.
    auto rs = jumper->ExecuteForEdit("SELECT OwenrName, Oid FROM [tblBankOwner] ORDER BY Oid");
    rs->MoveNext();
    rs->Fields("OwenrName").setValue(QString::fromUtf8("אבי כהן"));
    rs->MoveFirst(); // leaving the row saves its edit

    // Row 1 still reading 'a' shows that the write was limited to the edited row.
    auto check = jumper->ExecuteNonQuery("SELECT OwenrName FROM tblBankOwner ORDER BY Oid");
    EXPECT_EQ(check->Fields("OwenrName").Value().toString(), "a");
    check->MoveNext();
    EXPECT_EQ(check->Fields("OwenrName").Value().toString(), QString::fromUtf8("אבי כהן"));
}

TEST_F(JumperTest, JoinsAreReadableButNotUpdatable) {
    auto jumper = connect();
    jumper->ExecuteNonQuery("INSERT INTO tblBankOwner (Oid, OwenrName) VALUES (1, 'dana')");
    jumper->ExecuteNonQuery(
        "INSERT INTO tblBankOwnerEmail (Oid, EmailOG, OGPort) VALUES (1, '127.0.0.1', '2525')");
    auto rs =
        jumper->ExecuteForEdit("SELECT OGPort, EmailOG FROM tblBankOwner INNER JOIN tblBankOwnerEmail ON "
                               "tblBankOwner.Oid = tblBankOwnerEmail.Oid WHERE OwenrName = 'dana'");
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->Fields("OGPort").Value().toString(), "2525");
    EXPECT_EQ(errorNumberOf([&] { rs->Fields("OGPort").setValue("25"); }), adoerr::NotUpdatable);
}

// Rows added in a loop: each stored row lets its values go and reads them back by key on a visit;
// the batch makes them durable at once and its journal is folded into the file before the close.
TEST_F(JumperTest, BatchOfAddedRowsIsStoredWholeAndRevisitedByKey) {
    const QString body(30000, QLatin1Char('x')); // several pages a row, as a mail body
    {
        // The recordset can keep the connection in use after the component has gone, so both live
        // in this block and end before the log file is looked for.
        auto jumper = connect();
        auto rs = jumper->ExecuteForEdit("SELECT * FROM tblCaseActEmails WHERE msgID=0");
        {
            auto batch = jumper->BeginWriteBatch();
            for (int i = 0; i < 300; ++i) {
                rs->AddNew();
                rs->Fields("msgSubject").setValue(QStringLiteral("s%1").arg(i));
                rs->Fields("msgBody").setValue(body);
                rs->Update();
                // The key is readable inside the batch, before the commit, so the path can be
                // built from it at once.
                rs->Fields("msgDocPath")
                    .setValue(QStringLiteral("%1.eml").arg(rs->Fields("msgID").Value().toInt()));
                rs->Update();
            }
            batch->commit();
        }
        rs->MoveFirst();
        EXPECT_EQ(rs->Fields("msgSubject").Value().toString(), "s0");
        EXPECT_EQ(rs->Fields("msgBody").Value().toString(), body);
        EXPECT_EQ(rs->Fields("msgType").Value().toInt(), 0); // the table's default
        rs->Fields("msgRead").setValue(qint16(1));
        rs->MoveNext(); // leaving the row saves its edit
        EXPECT_EQ(rs->Fields("msgSubject").Value().toString(), "s1");
    }
    // The last connection has closed: the journal is folded in and gone.
    EXPECT_FALSE(QFileInfo::exists(file("office.db-wal")));
    // n counts rows whose path matches their own key, so key 5 needs '5.eml'. r is 1 because one
    // row was marked read, and b adds up the bodies: 300 × 30,000 = 9,000,000 characters.
    auto check = connect()->ExecuteNonQuery(
        "SELECT COUNT(*) AS n, SUM(msgRead) AS r, SUM(LENGTH(msgBody)) AS b FROM tblCaseActEmails "
        "WHERE msgDocPath = msgID || '.eml'");
    EXPECT_EQ(check->Fields("n").Value().toInt(), 300);
    EXPECT_EQ(check->Fields("r").Value().toInt(), 1);
    EXPECT_EQ(check->Fields("b").Value().toLongLong(), 300LL * body.size());
}

// Batch updating: changes to stored rows wait for UpdateBatch; reading a row back sends them first,
// and Close drops what is still held.
TEST_F(JumperTest, HeldUpdatesReachTheDatabaseOnlyWithTheBatchOrARowReadBack) {
    auto jumper = connect();
    // Reads through a second component, so it sees what has been sent to the database and not what
    // rs still holds. A NULL path turns into an empty text here.
    const auto paths = [&] {
        QStringList out;
        auto rows = connect()->ExecuteNonQuery("SELECT msgDocPath FROM tblCaseActEmails ORDER BY msgID");
        for (; !rows->Eof(); rows->MoveNext()) {
            out << rows->Fields("msgDocPath").Value().toString();
        }
        return out;
    };
    auto rs = jumper->ExecuteForEdit("SELECT * FROM tblCaseActEmails WHERE msgID=0");
    rs->HoldUpdates();
    for (int i = 0; i < 3; ++i) {
        rs->AddNew();
        rs->Fields("msgSubject").setValue(QStringLiteral("s%1").arg(i));
        rs->Update(); // a new row goes at once: its key is read
        rs->Fields("msgDocPath").setValue(QStringLiteral("p%1").arg(i));
        rs->Update();
    }
    EXPECT_EQ(paths(), (QStringList{"", "", ""}));
    // Sends the three held path changes together; until now the other connection saw three rows
    // without a path.
    rs->UpdateBatch();
    EXPECT_EQ(paths(), (QStringList{"p0", "p1", "p2"}));

    rs->MoveFirst();
    rs->Fields("msgDocPath").setValue(QStringLiteral("again"));
    rs->MoveNext(); // held
    EXPECT_EQ(rs->Fields("msgSubject").Value().toString(), "s1");
    rs->MoveFirst(); // read back: what was held is sent first
    EXPECT_EQ(rs->Fields("msgDocPath").Value().toString(), "again");
    rs->Fields("msgDocPath").setValue(QStringLiteral("dropped"));
    // With updates held, Update does not write this change. Close then discards it, which is why
    // the first path stays "again".
    rs->Update();
    rs->Close();
    EXPECT_EQ(paths(), (QStringList{"again", "p1", "p2"}));
}

TEST_F(JumperTest, UncommittedBatchKeepsWhatWasStored) {
    auto jumper = connect();
    {
        // The batch ends without commit(), yet the row must remain: leaving a batch this way is
        // not a rollback.
        auto batch = jumper->BeginWriteBatch();
        jumper->ExecuteNonQuery("INSERT INTO tblBankOwner (Oid, OwenrName) VALUES (1, 'a')");
    } // as when an error leaves the loop
    EXPECT_EQ(
        connect()->ExecuteNonQuery("SELECT COUNT(*) AS n FROM tblBankOwner")->Fields("n").Value().toInt(), 1);
}

TEST_F(JumperTest, RecordsetOutlivesItsComponentObject) {
    auto jumper = connect();
    auto rs = jumper->ExecuteForEdit("SELECT * FROM tblCustomer");
    // The recordset has to keep what it needs of the connection by itself: the insert and the
    // reading of the new key both happen after the component is gone.
    jumper.reset();
    rs->AddNew();
    rs->Fields("Lname").setValue("x");
    rs->Update();
    EXPECT_EQ(rs->Fields("CustomerID").Value().toInt(), 1);
}

TEST_F(JumperTest, BadSettingsOrDatabaseSetTheConnectErrorWithAClearText) {
    {
        // 4096 bytes of 'x' lack the SQLite header, so the file exists but cannot be used as a
        // database.
        QFile junk(file("not-a-database.db"));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'x'));
    }
    // Pairs a settings text with a fragment that the error text must contain, so the rest of the
    // wording can change freely.
    const struct {
        const char* ini;
        const char* says;
    } cases[] = {{"[Database]\nDatabase=missing-folder/office.db\n", "folder does not exist"},
                 {"[Database]\nDatabase=not-a-database.db\n", "not-a-database.db"},
                 {"[Database]\nDialect=Oracle\n", "Unknown Dialect 'Oracle'"},
                 {"[Database]\nDriver=mysql\n", "Unknown Driver 'mysql'"}};
    // Connection names are global to the process, so the list is compared with its state before
    // the loop. Each jumper is local to its pass and is gone by then.
    const QStringList connectionsBefore = QSqlDatabase::connectionNames();
    for (const auto& c : cases) {
        writeIni(c.ini);
        NuvroJumper jumper(path());
        // A failed start is reported through the flag and the text, not by a throw. Using the
        // component afterwards does raise, even for a SELECT that needs no table.
        jumper.Init(true);
        EXPECT_TRUE(jumper.SilentDataConnectError()) << c.ini;
        EXPECT_TRUE(jumper.ConnectErrorText().contains(c.says)) << jumper.ConnectErrorText().toStdString();
        EXPECT_EQ(errorNumberOf([&] { jumper.ExecuteNonQuery("SELECT 1"); }), errnum::DatabaseError);
    }
    // A missing folder in the Database setting is an error and must not be created on the way.
    EXPECT_FALSE(QFileInfo::exists(file("missing-folder")));
    // A failed open leaves no connection registered behind it.
    EXPECT_EQ(QSqlDatabase::connectionNames(), connectionsBefore);
}

} // namespace
