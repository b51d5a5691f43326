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
// Names compare without regard to letter case, as the office databases of the other dialects do;
// the name indexes carry the same collation. An action is counted once however many of its
// invite rows name the user.
QString embeddedStatement(const QString& userName, const QDateTime& now, IndexHint hint) {
    const QString name = QStringLiteral("'%1' COLLATE NOCASE").arg(escapeQuotes(userName));
    const QString openAndDue = QStringLiteral("a.ActAlarm = 1 AND IFNULL(a.ActDoneFlag, 0) = 0 AND "
                                              "(a.ActAlarmDate, a.ActAlarmTime) <= ('%1', '%2')")
                                   .arg(now.date().toString(QStringLiteral("yyyy-MM-dd")),
                                        now.time().toString(QStringLiteral("HH:mm:ss")));
    const QString order = QStringLiteral(" ORDER BY a.ActAlarmDate, a.ActAlarmTime, a.ActID LIMIT 10");
    const QString kindJoin = QStringLiteral(" INNER JOIN tblBankActKind k ON k.ActKindID = a.ActKindID");
    const auto firstTen = [&](const QString& select, const QString& from, const QString& condition) {
        return QStringLiteral("SELECT ActID FROM (") + select + QStringLiteral(" FROM ") + from + kindJoin +
               QStringLiteral(" WHERE ") + openAndDue + QStringLiteral(" AND ") + condition + order +
               QStringLiteral(")");
    };
    const QString one = QStringLiteral("SELECT a.ActID");
    const QString acts = QStringLiteral("tblCaseAct a");
    // Without statistics SQLite looks each invitation up in the whole table, row by row, rather
    // than in the small index of open alarms; where that index exists, the statement names it.
    const QString invitedActs = hint == IndexHint::OpenAlarmIndex
                                    ? QStringLiteral("tblCaseAct a INDEXED BY ixCaseActOpenAlarm")
                                    : acts;
    const QStringList ways = {
        firstTen(one, acts,
                 QStringLiteral("a.Lsender = '%1' COLLATE NOCASE AND k.ActKindSugID = 4")
                     .arg(escapeQuotes(kSystemSender))),
        firstTen(one, acts, QStringLiteral("a.LReciver = %1 AND k.ActKindSugID = 4").arg(name)),
        firstTen(one, acts, QStringLiteral("a.LReciver = '' COLLATE NOCASE AND k.ActKindSugID = 14")),
        firstTen(one, acts, QStringLiteral("a.Lsender = %1 AND k.ActKindSugID <> 4").arg(name)),
        firstTen(QStringLiteral("SELECT DISTINCT a.ActID"),
                 QStringLiteral("tblCaseActInvites i INNER JOIN ") + invitedActs +
                     QStringLiteral(" ON a.ActID = i.ActID"),
                 QStringLiteral("i.Oname = %1 AND k.ActKindSugID IN (4, 14, 6, 5, 2, 22, 1)").arg(name)),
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

QString dueAlarmStatement(data::Dialect dialect, const QString& userName, const QDateTime& now,
                          IndexHint hint) {
    switch (dialect) {
    case data::Dialect::SQLServer:
        return officeStatement(true, userName, now);
    case data::Dialect::Access:
        return officeStatement(false, userName, now);
    case data::Dialect::SQLite:
        break;
    }
    return embeddedStatement(userName, now, hint);
}

} // namespace nuvro::alarms
