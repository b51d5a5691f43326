/*
 * Checks that the demo office is filled once and holds alarms that suit the moment it was made.
 * createDemoOffice is called directly in two tests and through the NuvroDemoData command in the
 * third, where several processes compete for one new file. The results are read back over a
 * connection opened after the filling. alarmsOf applies the selection rule in its own SQL, so the
 * demo rows are judged independently of the program's statement.
 */
#include "platform/dataaccess/DemoData.h"

#include "OfficeFolder.h"
#include "platform/dataaccess/NuvroJumper.h"

#include <QProcess>
#include <QSet>

using namespace nuvro::data;

namespace {

class DemoDataTest : public OfficeFolder {
protected:
    struct Alarm {
        int actId;
        int sugId;
        QString sender;
        QString receiver;
    };

    // The due-alarm selection rule in the embedded dialect: `due` alarms at or before `now`,
    // otherwise the ones still to come.
    static std::vector<Alarm> alarmsOf(NuvroJumper& jumper, const QString& user, const QDateTime& now,
                                       bool due) {
        // Doubling the quote keeps a name such as O'Hara inside its SQL literal.
        const QString u = QString(user).replace('\'', "''");
        const QString sql =
            QStringLiteral(
                "SELECT a.ActID, k.ActKindSugID, a.Lsender, a.LReciver FROM tblCaseAct a "
                "JOIN tblBankActKind k ON k.ActKindID = a.ActKindID "
                "WHERE IFNULL(a.ActDoneFlag, 0) = 0 AND a.ActAlarm = 1 AND a.ActAlarmDate || ' ' || "
                "a.ActAlarmTime %1 "
                "'%2' AND ((a.Lsender = 'הודעת מערכת' AND k.ActKindSugID = 4) OR (a.LReciver = '%3' AND "
                "k.ActKindSugID = 4) OR (a.LReciver = '' AND k.ActKindSugID = 14) OR (a.Lsender = '%3' AND "
                "k.ActKindSugID <> 4) OR (EXISTS (SELECT 1 FROM tblCaseActInvites i WHERE i.ActID = a.ActID "
                "AND "
                "i.Oname = '%3') AND k.ActKindSugID IN (4, 14, 6, 5, 2, 22, 1))) ORDER BY a.ActID")
                .arg(due ? "<=" : ">", now.toString("yyyy-MM-dd HH:mm:ss"), u);
        std::vector<Alarm> alarms;
        // Despite its name, ExecuteNonQuery returns a record set here, positioned on the first row
        // or at Eof when there is none.
        for (auto rs = jumper.ExecuteNonQuery(sql); !rs->Eof(); rs->MoveNext()) {
            alarms.push_back({rs->Fields("ActID").Value().toInt(), rs->Fields("ActKindSugID").Value().toInt(),
                              rs->Fields("Lsender").Value().toString(),
                              rs->Fields("LReciver").Value().toString()});
        }
        return alarms;
    }
};

TEST_F(DemoDataTest, DemoUserHasThreeDueAndTwoLaterAlarmsWhateverTheHour) {
    // Midday, and just after midnight, where "two hours ago" is yesterday.
    for (const QDateTime& now :
         {QDateTime(QDate(2026, 5, 12), QTime(11, 30, 0)), QDateTime(QDate(2026, 3, 1), QTime(0, 5, 0))}) {
        SCOPED_TRACE(now.toString(Qt::ISODate).toStdString());
        // A database that is already filled would be left alone, with alarms set around the
        // previous `now`, so each pass needs a new file.
        QFile::remove(file("office.db"));
        const DemoOffice office = createDemoOffice(file("office.db"), now);
        ASSERT_TRUE(office.filled);
        auto jumper = connect();

        const std::vector<Alarm> due = alarmsOf(*jumper, kDemoUser, now, true);
        const std::vector<Alarm> later = alarmsOf(*jumper, kDemoUser, now, false);
        // Must stop the test on failure, since the counts below only describe the alarms fully
        // when there are three.
        ASSERT_EQ(due.size(), 3u);
        EXPECT_EQ(later.size(), 2u);
        const auto received = [](const Alarm& a) { return a.sugId == 4 && a.receiver == kDemoUser; };
        // An alarm meant for everyone would also pass this test; the check with "nobody" below
        // rules that out for the due ones.
        const auto onlyInvited = [](const Alarm& a) {
            return a.sender != kDemoUser && a.receiver != kDemoUser;
        };
        EXPECT_EQ(std::count_if(due.begin(), due.end(), received), 1);
        // No alarm can be both received and only invited, so the third due one names the demo user
        // as sender, or as receiver of another kind.
        EXPECT_EQ(std::count_if(due.begin(), due.end(), onlyInvited), 1);
        EXPECT_EQ(std::count_if(later.begin(), later.end(), received), 1);

        EXPECT_FALSE(alarmsOf(*jumper, QString::fromUtf8("רונית לוי"), now, true).empty());
        EXPECT_TRUE(alarmsOf(*jumper, "nobody", now, true).empty()) << "no alarm is due for every user";
    }
}

TEST_F(DemoDataTest, OfficeLooksRealAndIsFilledOnlyOnce) {
    const QDateTime now = QDateTime::currentDateTime();
    const DemoOffice first = createDemoOffice(file("office.db"), now);
    EXPECT_TRUE(first.filled);
    EXPECT_FALSE(createDemoOffice(file("office.db"), now).filled);

    auto jumper = connect();
    // COUNT(*) yields one row even for an empty table, so the field is read without asking for
    // Eof. The table name goes into the SQL as it is, so pass fixed names only.
    auto count = [&](const QString& table) {
        return jumper->ExecuteNonQuery("SELECT COUNT(*) AS n FROM " + table)->Fields("n").Value().toInt();
    };
    // Counted after the second call, so equality with the first call's figures also shows that the
    // second added no rows.
    EXPECT_EQ(count("tblBankOwner"), first.users);
    EXPECT_EQ(count("tblCaseAct"), first.actions);

    QStringList users;
    for (auto rs = jumper->ExecuteNonQuery("SELECT OwenrName FROM tblBankOwner"); !rs->Eof();
         rs->MoveNext()) {
        users << rs->Fields("OwenrName").Value().toString();
    }
    EXPECT_TRUE(users.contains("dana"));
    EXPECT_TRUE(users.contains(QString::fromUtf8("רונית לוי")));
    EXPECT_TRUE(users.contains(QString::fromUtf8("אבי כהן")));

    const QSet<int> allowed{1, 2, 3, 4, 5, 6, 14, 22};
    for (auto rs = jumper->ExecuteNonQuery("SELECT ActKindSugID, ActKindTeur FROM tblBankActKind");
         !rs->Eof(); rs->MoveNext()) {
        EXPECT_TRUE(allowed.contains(rs->Fields("ActKindSugID").Value().toInt()));
        EXPECT_TRUE(rs->Fields("ActKindTeur").Value().toString().front().script() == QChar::Script_Hebrew);
    }
    auto account = jumper->ExecuteNonQuery(
        "SELECT EmailOG, EmailPOP3, EmailPws, OGPort FROM tblBankOwner INNER JOIN tblBankOwnerEmail ON "
        "tblBankOwner.Oid = tblBankOwnerEmail.Oid WHERE OwenrName = 'dana' AND LENGTH(EmailOG) > 0");
    // Reading the fields needs a current row, so the test has to stop here if dana has no mail
    // account.
    ASSERT_FALSE(account->Eof());
    // Both mail hosts are the loopback address, so the demo account points to no outside server.
    EXPECT_EQ(account->Fields("EmailOG").Value().toString(), "127.0.0.1");
    EXPECT_EQ(account->Fields("EmailPOP3").Value().toString(), "127.0.0.1");
    EXPECT_FALSE(account->Fields("EmailPws").Value().toString().isEmpty());
    EXPECT_GT(account->Fields("OGPort").Value().toInt(), 1024);
}

TEST_F(DemoDataTest, CommandRunsStartedTogetherFillTheNewDatabaseOnce) {
    // NUVRO_BIN_DIR must be set; when it is not, the path shrinks to "/NuvroDemoData" and the runs
    // cannot start.
    const QString tool = qEnvironmentVariable("NUVRO_BIN_DIR") + "/NuvroDemoData";
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < 4; ++i) {
        runs.push_back(std::make_unique<QProcess>());
        // start() returns without waiting for the process to end, so all four can be at work on
        // the same missing file before the first is waited for.
        runs.back()->start(tool, {file("office.db")});
    }
    int filled = 0;
    for (auto& run : runs) {
        ASSERT_TRUE(run->waitForFinished(60000));
        const QString out = QString::fromUtf8(run->readAllStandardOutput());
        // Finding the database already filled is no failure: those runs also exit with 0 and print
        // one line, only without "filled with".
        EXPECT_EQ(run->exitCode(), 0) << run->readAllStandardError().toStdString();
        EXPECT_EQ(out.count('\n'), 1) << out.toStdString();
        filled += out.contains("filled with") ? 1 : 0;
    }
    EXPECT_EQ(filled, 1);
    auto jumper = connect();
    // The four owners belong to one filling and have nothing to do with the four processes.
    EXPECT_EQ(jumper->ExecuteNonQuery("SELECT COUNT(*) AS n FROM tblBankOwner")->Fields("n").Value().toInt(),
              4);

    QProcess bad;
    bad.start(tool, {file("no-such-folder/office.db")});
    ASSERT_TRUE(bad.waitForFinished(60000));
    // The command must report a missing folder both by its exit code and in words on standard
    // error.
    EXPECT_NE(bad.exitCode(), 0);
    EXPECT_TRUE(bad.readAllStandardError().contains("folder does not exist"));
}

} // namespace
