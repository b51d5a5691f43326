#include "alarms/DueAlarmStatement.h"

#include "alarms/SqlLiteral.h"

namespace nuvro::alarms {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// SQL Server and Access: one statement whose pieces differ only where the dialects do.
QString officeStatement(bool sqlServer, const QString& userName, const QDateTime& now) {
    const QString user = escapeQuotes(userName);
    const QString n = sqlServer ? QStringLiteral("N") : QString();
    QString inner;
    if (sqlServer) {
        inner += QStringLiteral(
            "SELECT TOP 10 tblCaseAct.ActID, tblBankActKind.ActKindSugID, tblBankActKind.ActKindTeur, "
            "tblCase.CaseNum, [Lname] + N' ' + [Pname] AS Cname, tblCaseAct.Lsender, tblCaseAct.LReciver, "
            "tblCaseAct.ActTeur,ActDoneFlag,ActInvite ");
    } else {
        inner += QStringLiteral(
            "SELECT TOP 10 tblCaseAct.ActID, tblBankActKind.ActKindSugID, tblBankActKind.ActKindTeur, "
            "tblCase.CaseNum, [Lname] & \" \" & [Pname] AS Cname, tblCaseAct.Lsender, tblCaseAct.LReciver, "
            "tblCaseAct.ActTeur,ActDoneFlag,ActInvite ");
    }
    inner += kCrLf;
    inner += QStringLiteral(
        "FROM ((tblBankActKind INNER JOIN tblCaseAct ON tblBankActKind.ActKindID = tblCaseAct.ActKindID) "
        "LEFT JOIN tblCase ON tblCaseAct.CaseID = tblCase.CaseID) LEFT JOIN tblCustomer ON "
        "tblCase.CustomerID = tblCustomer.CustomerID ");
    inner += kCrLf;
    if (sqlServer) {
        inner += QStringLiteral("WHERE (((tblCaseAct.ActDoneFlag=0 OR tblCaseAct.ActDoneFlag IS NULL) AND "
                                "(tblCaseAct.ActAlarm)=1) AND (");
        inner += QStringLiteral("ActAlarmDate + CONVERT(nvarchar(8),ActAlarmTime,108)<='");
    } else {
        inner += QStringLiteral("WHERE (((tblCaseAct.ActDoneFlag)=0 AND (tblCaseAct.ActAlarm)=-1) AND (");
        inner += QStringLiteral("FORMAT(ActAlarmDate,'yyyymmdd') & ' ' & ActAlarmTime<='");
    }
    inner += dueThreshold(now);
    inner += QStringLiteral("'");
    inner += QStringLiteral(")) AND ((Lsender=") + n + QStringLiteral("'");
    inner += escapeQuotes(kSystemSender);
    inner += QStringLiteral("' AND ActKindSugID=4) OR (LReciver=") + n + QStringLiteral("'");
    inner += user;
    inner += QStringLiteral("' AND ActKindSugID=4) OR (LReciver=") + n +
             QStringLiteral("'' AND ActKindSugID=14) OR (Lsender=") + n + QStringLiteral("'");
    inner += user;
    inner += QStringLiteral("'  AND ActKindSugID<>4) OR ( EXISTS (SELECT Oname FROM tblCaseActInvites WHERE "
                            "tblCaseActInvites.ActID=tblCaseAct.ActID AND Oname='");
    inner += user;
    inner += QStringLiteral("') AND ActKindSugID IN(4,14,6,5,2,22,1)) )");
    inner += kCrLf;
    inner += QStringLiteral("ORDER BY tblCaseAct.ActAlarmDate, tblCaseAct.ActAlarmTime");
    return QStringLiteral("SELECT TOP 10 aa.* FROM (") + inner + QStringLiteral(") aa");
}

// SQLite: the same rule, written so that each way of being due walks its own small index
// (see the partial indexes of the office schema) and stops after ten rows; the union of those
// first tens holds the first ten due rows overall. Ties are broken by ActID so every part agrees.
QString embeddedStatement(const QString& userName, const QDateTime& now) {
    const QString user = escapeQuotes(userName);
    const QString openAndDue = QStringLiteral("a.ActAlarm = 1 AND IFNULL(a.ActDoneFlag, 0) = 0 AND "
                                              "(a.ActAlarmDate, a.ActAlarmTime) <= ('%1', '%2')")
                                   .arg(now.date().toString(QStringLiteral("yyyy-MM-dd")),
                                        now.time().toString(QStringLiteral("HH:mm:ss")));
    const QString order = QStringLiteral(" ORDER BY a.ActAlarmDate, a.ActAlarmTime, a.ActID LIMIT 10");
    const QString kindJoin = QStringLiteral(" INNER JOIN tblBankActKind k ON k.ActKindID = a.ActKindID");
    const auto firstTen = [&](const QString& from, const QString& condition) {
        return QStringLiteral("SELECT ActID FROM (SELECT a.ActID FROM ") + from + kindJoin +
               QStringLiteral(" WHERE ") + openAndDue + QStringLiteral(" AND ") + condition + order +
               QStringLiteral(")");
    };
    const QString acts = QStringLiteral("tblCaseAct a");
    const QStringList ways = {
        firstTen(acts,
                 QStringLiteral("a.Lsender = '%1' AND k.ActKindSugID = 4").arg(escapeQuotes(kSystemSender))),
        firstTen(acts, QStringLiteral("a.LReciver = '%1' AND k.ActKindSugID = 4").arg(user)),
        firstTen(acts, QStringLiteral("a.LReciver = '' AND k.ActKindSugID = 14")),
        firstTen(acts, QStringLiteral("a.Lsender = '%1' AND k.ActKindSugID <> 4").arg(user)),
        firstTen(QStringLiteral("tblCaseActInvites i INNER JOIN tblCaseAct a INDEXED BY ixCaseActOpenAlarm "
                                "ON a.ActID = i.ActID"),
                 QStringLiteral("i.Oname = '%1' AND k.ActKindSugID IN (4, 14, 6, 5, 2, 22, 1)").arg(user)),
    };
    return QStringLiteral(
               "SELECT a.ActID AS ActID, k.ActKindSugID AS ActKindSugID, k.ActKindTeur AS ActKindTeur, "
               "c.CaseNum AS CaseNum, IFNULL(u.Lname, '') || ' ' || IFNULL(u.Pname, '') AS Cname, "
               "a.Lsender AS Lsender, a.LReciver AS LReciver, a.ActTeur AS ActTeur, "
               "a.ActDoneFlag AS ActDoneFlag, a.ActInvite AS ActInvite\n"
               "FROM tblCaseAct a INNER JOIN tblBankActKind k ON k.ActKindID = a.ActKindID "
               "LEFT JOIN tblCase c ON c.CaseID = a.CaseID LEFT JOIN tblCustomer u ON u.CustomerID = "
               "c.CustomerID\n"
               "WHERE a.ActID IN (\n") +
           ways.join(QStringLiteral("\nUNION ALL ")) + QStringLiteral(")\n") +
           QStringLiteral("ORDER BY a.ActAlarmDate, a.ActAlarmTime, a.ActID LIMIT 10");
}

} // namespace

QString dueThreshold(const QDateTime& now) {
    return now.date().toString(QStringLiteral("yyyyMMdd")) + QLatin1Char(' ') +
           now.time().toString(QStringLiteral("HH:mm:ss"));
}

QString dueAlarmStatement(data::Dialect dialect, const QString& userName, const QDateTime& now) {
    switch (dialect) {
    case data::Dialect::SQLServer:
        return officeStatement(true, userName, now);
    case data::Dialect::Access:
        return officeStatement(false, userName, now);
    case data::Dialect::SQLite:
        break;
    }
    return embeddedStatement(userName, now);
}

} // namespace nuvro::alarms
