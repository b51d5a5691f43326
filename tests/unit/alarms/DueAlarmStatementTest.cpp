/*
 * Compares the query for a user's due alarms with complete expected texts for SQL Server and
 * Access. Each text has a placeholder for the user name, filled with the escaped form that a case
 * supplies, so one text serves all the names tried in that dialect. Both contain the moment kNow
 * as their threshold. For SQLite only the form of the threshold is checked.
 */
#include "alarms/DueAlarmStatement.h"

#include <gtest/gtest.h>

using nuvro::alarms::dueAlarmStatement;
using nuvro::data::Dialect;

namespace {

// An afternoon hour with single-digit minutes and seconds, so a twelve-hour clock or missing zero
// padding would change the text. Both expected statements spell this moment out and must change
// with it.
const QDateTime kNow(QDate(2026, 3, 5), QTime(17, 8, 9));

// The statements as the office databases receive them; %1 stands for the escaped user name.
const QString kSqlServer = QStringLiteral(
    u"SELECT TOP 10 aa.* FROM (SELECT TOP 10 tblCaseAct.ActID, tblBankActKind.ActKindSugID, "
    u"tblBankActKind.ActKindTeur, tblCase.CaseNum, [Lname] + N' ' + [Pname] AS Cname, tblCaseAct.Lsender, "
    u"tblCaseAct.LReciver, tblCaseAct.ActTeur,ActDoneFlag,ActInvite \r\n"
    u"FROM ((tblBankActKind INNER JOIN tblCaseAct ON tblBankActKind.ActKindID = tblCaseAct.ActKindID) LEFT "
    u"JOIN "
    u"tblCase ON tblCaseAct.CaseID = tblCase.CaseID) LEFT JOIN tblCustomer ON tblCase.CustomerID = "
    u"tblCustomer.CustomerID \r\n"
    u"WHERE (((tblCaseAct.ActDoneFlag=0 OR tblCaseAct.ActDoneFlag IS NULL) AND (tblCaseAct.ActAlarm)=1) AND "
    u"(ActAlarmDate + CONVERT(nvarchar(8),ActAlarmTime,108)<='20260305 17:08:09')) AND ((Lsender=N'הודעת "
    u"מערכת' "
    u"AND ActKindSugID=4) OR (LReciver=N'%1' AND ActKindSugID=4) OR (LReciver=N'' AND ActKindSugID=14) OR "
    u"(Lsender=N'%1'  AND ActKindSugID<>4) OR ( EXISTS (SELECT Oname FROM tblCaseActInvites WHERE "
    u"tblCaseActInvites.ActID=tblCaseAct.ActID AND Oname='%1') AND ActKindSugID IN(4,14,6,5,2,22,1)) )\r\n"
    u"ORDER BY tblCaseAct.ActAlarmDate, tblCaseAct.ActAlarmTime) aa");

// Differs from the SQL Server text in more than quoting: strings are joined with &, a set alarm is
// -1, literals have no N prefix, and a NULL ActDoneFlag is not matched. The alarm moment is built
// as text with the year first, so comparing it as text follows the order of time.
const QString kAccess = QStringLiteral(
    u"SELECT TOP 10 aa.* FROM (SELECT TOP 10 tblCaseAct.ActID, tblBankActKind.ActKindSugID, "
    u"tblBankActKind.ActKindTeur, tblCase.CaseNum, [Lname] & \" \" & [Pname] AS Cname, tblCaseAct.Lsender, "
    u"tblCaseAct.LReciver, tblCaseAct.ActTeur,ActDoneFlag,ActInvite \r\n"
    u"FROM ((tblBankActKind INNER JOIN tblCaseAct ON tblBankActKind.ActKindID = tblCaseAct.ActKindID) LEFT "
    u"JOIN "
    u"tblCase ON tblCaseAct.CaseID = tblCase.CaseID) LEFT JOIN tblCustomer ON tblCase.CustomerID = "
    u"tblCustomer.CustomerID \r\n"
    u"WHERE (((tblCaseAct.ActDoneFlag)=0 AND (tblCaseAct.ActAlarm)=-1) AND "
    u"(FORMAT(ActAlarmDate,'yyyymmdd') & ' ' & ActAlarmTime<='20260305 17:08:09')) AND ((Lsender='הודעת "
    u"מערכת' "
    u"AND ActKindSugID=4) OR (LReciver='%1' AND ActKindSugID=4) OR (LReciver='' AND ActKindSugID=14) OR "
    u"(Lsender='%1'  AND ActKindSugID<>4) OR ( EXISTS (SELECT Oname FROM tblCaseActInvites WHERE "
    u"tblCaseActInvites.ActID=tblCaseAct.ActID AND Oname='%1') AND ActKindSugID IN(4,14,6,5,2,22,1)) )\r\n"
    u"ORDER BY tblCaseAct.ActAlarmDate, tblCaseAct.ActAlarmTime) aa");

struct GoldenCase {
    Dialect dialect;
    QString user;
    QString inserted; // the name as it stands inside the literals
};

} // namespace

// Each single quote in a name is doubled, so O'Hara gives LReciver=N'O''Hara' on SQL Server. The
// name x' OR ''=' has four quotes and becomes eight, which keeps it inside one literal. A null
// name gives empty literals.
TEST(DueAlarmStatement, OfficeDialectsAreBuiltByteForByte) {
    const GoldenCase cases[] = {
        {Dialect::SQLServer, QStringLiteral("dana"), QStringLiteral("dana")},
        {Dialect::SQLServer, QStringLiteral("O'Hara"), QStringLiteral("O''Hara")},
        {Dialect::Access, QStringLiteral("dana"), QStringLiteral("dana")},
        {Dialect::Access, QStringLiteral("O'Hara"), QStringLiteral("O''Hara")},
        {Dialect::Access, QStringLiteral("x' OR ''='"), QStringLiteral("x'' OR ''''=''")},
        {Dialect::SQLServer, QString(), QString()},
    };
    for (const GoldenCase& c : cases) {
        // Everything but SQL Server is compared with the Access text, so a SQLite case would need
        // a third text here.
        const QString& golden = c.dialect == Dialect::SQLServer ? kSqlServer : kAccess;
        // arg() replaces each %1 in one call, which covers the three places where the name
        // appears.
        EXPECT_EQ(dueAlarmStatement(c.dialect, c.user, kNow), golden.arg(c.inserted)) << c.user.toStdString();
    }
}

TEST(DueAlarmStatement, ThresholdIsDateAndTwentyFourHourTimeToTheSecond) {
    const QDateTime earlyMorning(QDate(2027, 1, 2), QTime(0, 0, 7, 999));
    // The 999 milliseconds are cut off, not rounded up to second 8.
    EXPECT_EQ(nuvro::alarms::dueThreshold(earlyMorning), QStringLiteral("20270102 00:00:07"));
    // SQLite receives date and time as a pair of literals instead of one joined text.
    EXPECT_TRUE(dueAlarmStatement(Dialect::SQLite, QStringLiteral("dana"), earlyMorning)
                    .contains(QStringLiteral("('2027-01-02', '00:00:07')")));
}
