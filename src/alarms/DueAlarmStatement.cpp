#include "alarms/DueAlarmStatement.h"

#include "alarms/SqlLiteral.h"

namespace nuvro::alarms {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
constexpr int kRows = 10;

// SQL Server and Access: the office's own statement, whose pieces differ only where the dialects do.
QString officeStatement(const data::SqlDialect& d, const QString& userName, const QDateTime& now) {
    const QString user = d.text(userName);
    QString inner =
        QStringLiteral("SELECT ") + d.top(kRows) +
        QStringLiteral("tblCaseAct.ActID, tblBankActKind.ActKindSugID, tblBankActKind.ActKindTeur, "
                       "tblCase.CaseNum, ") +
        d.concat(
            {QStringLiteral("[Lname]"), d.doubleQuotedText(QStringLiteral(" ")), QStringLiteral("[Pname]")}) +
        QStringLiteral(" AS Cname, tblCaseAct.Lsender, tblCaseAct.LReciver, "
                       "tblCaseAct.ActTeur,ActDoneFlag,ActInvite ");
    inner += kCrLf;
    inner += QStringLiteral(
        "FROM ((tblBankActKind INNER JOIN tblCaseAct ON tblBankActKind.ActKindID = tblCaseAct.ActKindID) "
        "LEFT JOIN tblCase ON tblCaseAct.CaseID = tblCase.CaseID) LEFT JOIN tblCustomer ON "
        "tblCase.CustomerID = tblCustomer.CustomerID ");
    inner += kCrLf;
    inner += QStringLiteral("WHERE ((") + d.isOffOrNull(QStringLiteral("tblCaseAct.ActDoneFlag")) +
             QStringLiteral(" AND ") + d.isOn(QStringLiteral("tblCaseAct.ActAlarm")) +
             QStringLiteral(") AND (");
    inner += d.atOrBefore(QStringLiteral("ActAlarmDate"), QStringLiteral("ActAlarmTime"), now);
    inner += QStringLiteral(")) AND ((Lsender=") + d.text(kSystemSender);
    inner += QStringLiteral(" AND ActKindSugID=4) OR (LReciver=") + user;
    inner += QStringLiteral(" AND ActKindSugID=4) OR (LReciver=") + d.text(QString()) +
             QStringLiteral(" AND ActKindSugID=14) OR (Lsender=") + user;
    // The invitee's literal has no Unicode prefix in either.
    inner += QStringLiteral("  AND ActKindSugID<>4) OR ( EXISTS (SELECT Oname FROM tblCaseActInvites WHERE "
                            "tblCaseActInvites.ActID=tblCaseAct.ActID AND Oname='");
    inner += escapeQuotes(userName);
    inner += QStringLiteral("') AND ActKindSugID IN(4,14,6,5,2,22,1)) )");
    inner += kCrLf;
    inner += QStringLiteral("ORDER BY tblCaseAct.ActAlarmDate, tblCaseAct.ActAlarmTime");
    return QStringLiteral("SELECT ") + d.top(kRows) + QStringLiteral("aa.* FROM (") + inner +
           QStringLiteral(") aa");
}

// The columns every other dialect selects, by the names the reader asks for.
// firstRows, when given, is a derived table of the ActIDs to read, in front of the office's tables.
QString selectedColumns(const data::SqlDialect& d, const QString& firstRows = {}) {
    const QString cname =
        d.concat({d.ifNull(QStringLiteral("u.Lname"), QStringLiteral("''")), QStringLiteral("' '"),
                  d.ifNull(QStringLiteral("u.Pname"), QStringLiteral("''"))});
    const auto text = [&](const char* column, const char* alias) {
        return d.textColumn(QLatin1String(column), QLatin1String(alias));
    };
    return QStringLiteral("SELECT a.ActID AS ActID, k.ActKindSugID AS ActKindSugID, ") +
           text("k.ActKindTeur", "ActKindTeur") + QStringLiteral(", ") + text("c.CaseNum", "CaseNum") +
           QStringLiteral(", ") + d.textColumn(cname, QStringLiteral("Cname")) + QStringLiteral(", ") +
           text("a.Lsender", "Lsender") + QStringLiteral(", ") + text("a.LReciver", "LReciver") +
           QStringLiteral(", ") + text("a.ActTeur", "ActTeur") +
           QStringLiteral(", a.ActDoneFlag AS ActDoneFlag, ") + text("a.ActInvite", "ActInvite") +
           (firstRows.isEmpty() ? QStringLiteral("\nFROM tblCaseAct a")
                                : QStringLiteral("\nFROM ") + firstRows +
                                      QStringLiteral(" INNER JOIN tblCaseAct a ON a.ActID = due.ActID")) +
           QStringLiteral(
               " INNER JOIN tblBankActKind k ON k.ActKindID = a.ActKindID "
               "LEFT JOIN tblCase c ON c.CaseID = a.CaseID LEFT JOIN tblCustomer u ON u.CustomerID = "
               "c.CustomerID\n");
}

QString openAndDue(const data::SqlDialect& d, const QDateTime& now) {
    return d.isOn(QStringLiteral("a.ActAlarm")) + QStringLiteral(" AND ") +
           d.isOffOrNull(QStringLiteral("a.ActDoneFlag")) + QStringLiteral(" AND ") +
           d.atOrBefore(QStringLiteral("a.ActAlarmDate"), QStringLiteral("a.ActAlarmTime"), now);
}

const QString kOrder = QStringLiteral("ORDER BY a.ActAlarmDate, a.ActAlarmTime, a.ActID");

// SQLite: the same rule, written so that each way of being due walks its own small index
// (see the partial indexes of the office schema) and stops after ten rows; the union of those
// first tens holds the first ten due rows overall. Ties are broken by ActID so every part agrees.
// Names compare without regard to letter case, as the office databases of the other dialects do;
// the name indexes carry the same collation. An action is counted once however many of its
// invite rows name the user.
QString embeddedStatement(const data::SqlDialect& d, const QString& userName, const QDateTime& now,
                          IndexHint hint) {
    const QString name = d.text(userName);
    const QString order = QLatin1Char(' ') + kOrder + d.limit(kRows);
    const QString kindJoin = QStringLiteral(" INNER JOIN tblBankActKind k ON k.ActKindID = a.ActKindID");
    const auto firstTen = [&](const QString& select, const QString& from, const QString& condition) {
        return QStringLiteral("SELECT ActID FROM (") + select + QStringLiteral(" FROM ") + from + kindJoin +
               QStringLiteral(" WHERE ") + openAndDue(d, now) + QStringLiteral(" AND ") + condition + order +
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
                 d.sameText(QStringLiteral("a.Lsender"), d.text(kSystemSender)) +
                     QStringLiteral(" AND k.ActKindSugID = 4")),
        firstTen(one, acts,
                 d.sameText(QStringLiteral("a.LReciver"), name) + QStringLiteral(" AND k.ActKindSugID = 4")),
        firstTen(one, acts,
                 d.sameText(QStringLiteral("a.LReciver"), d.text(QString())) +
                     QStringLiteral(" AND k.ActKindSugID = 14")),
        firstTen(one, acts,
                 d.sameText(QStringLiteral("a.Lsender"), name) + QStringLiteral(" AND k.ActKindSugID <> 4")),
        firstTen(QStringLiteral("SELECT DISTINCT a.ActID"),
                 QStringLiteral("tblCaseActInvites i INNER JOIN ") + invitedActs +
                     QStringLiteral(" ON a.ActID = i.ActID"),
                 d.sameText(QStringLiteral("i.Oname"), name) +
                     QStringLiteral(" AND k.ActKindSugID IN (4, 14, 6, 5, 2, 22, 1)")),
    };
    return selectedColumns(d) + QStringLiteral("WHERE a.ActID IN (\n") +
           ways.join(QStringLiteral("\nUNION ALL ")) + QStringLiteral(")\n") + kOrder + d.limit(kRows);
}

// A database server: as in SQLite, each way of being due is looked up on its own, by equality on
// the name the office's index of that column leads with, in alarm order, ten rows at most; the
// union of those first tens holds the first ten overall. One statement of ORs would make the
// server read every open alarm of the office and sort them. The user name is bound once for each
// place it is compared.
data::Statement serverStatement(const data::SqlDialect& d, const QString& userName, const QDateTime& now,
                                const AlarmColumns& columns) {
    const QString user = QStringLiteral("?");
    const QString due = d.isOn(QStringLiteral("a.ActAlarm"), columns.alarm) + QStringLiteral(" AND ") +
                        d.isOffOrNull(QStringLiteral("a.ActDoneFlag"), columns.done) +
                        QStringLiteral(" AND ") +
                        d.atOrBefore(QStringLiteral("a.ActAlarmDate"), QStringLiteral("a.ActAlarmTime"), now);
    const auto same = [&](const char* column, const QString& value) {
        return d.sameText(QLatin1String(column), value, columns.namesIgnoreCase);
    };
    const QString kindJoin = QStringLiteral(" INNER JOIN tblBankActKind k ON k.ActKindID = a.ActKindID");
    const QString order = QLatin1Char(' ') + kOrder + d.limit(kRows);
    int ways = 0;
    // Each part is a derived table of its own: its order and limit stay its own inside the union.
    const auto firstTen = [&](const QString& select, const QString& from, const QString& condition) {
        const QString alias = QStringLiteral("w%1").arg(++ways);
        return QStringLiteral("SELECT ") + alias + QStringLiteral(".ActID FROM (") + select +
               QStringLiteral(" FROM ") + from + kindJoin + QStringLiteral(" WHERE ") + due +
               QStringLiteral(" AND ") + condition + order + QStringLiteral(") ") + alias;
    };
    const QString one = QStringLiteral("SELECT a.ActID");
    const QString acts = QStringLiteral("tblCaseAct a");
    const QStringList parts = {
        // The office's own sender name has no letter case to ignore.
        firstTen(one, acts,
                 d.sameText(QStringLiteral("a.Lsender"), d.text(kSystemSender), true) +
                     QStringLiteral(" AND k.ActKindSugID = 4")),
        firstTen(one, acts, same("a.LReciver", user) + QStringLiteral(" AND k.ActKindSugID = 4")),
        firstTen(one, acts, QStringLiteral("a.LReciver = '' AND k.ActKindSugID = 14")),
        firstTen(one, acts, same("a.Lsender", user) + QStringLiteral(" AND k.ActKindSugID <> 4")),
        // Counted once however many of its invite rows name the user; the invitee index finds them.
        firstTen(one, acts,
                 QStringLiteral("a.ActID IN (SELECT i.ActID FROM tblCaseActInvites i WHERE ") +
                     same("i.Oname", user) +
                     QStringLiteral(") AND k.ActKindSugID IN (4, 14, 6, 5, 2, 22, 1)")),
    };
    // The union in FROM: MariaDB would test a union under IN again for every action of the office.
    // UNION, not UNION ALL: an action due in two ways is read once.
    const QString sql = selectedColumns(d, QStringLiteral("(\n") + parts.join(QStringLiteral("\nUNION ")) +
                                               QStringLiteral(") due")) +
                        kOrder + d.limit(kRows);
    return {sql, {userName, userName, userName}};
}

} // namespace

QString dueThreshold(const QDateTime& now) {
    return now.date().toString(QStringLiteral("yyyyMMdd")) + QLatin1Char(' ') +
           now.time().toString(QStringLiteral("HH:mm:ss"));
}

data::Statement dueAlarmQuery(const data::SqlDialect& dialect, const QString& userName, const QDateTime& now,
                              IndexHint hint, const AlarmColumns& columns) {
    if (!dialect.top(kRows).isEmpty()) {
        return {officeStatement(dialect, userName, now), {}};
    }
    if (dialect.bindsValues()) {
        return serverStatement(dialect, userName, now, columns);
    }
    return {embeddedStatement(dialect, userName, now, hint), {}};
}

QString dueAlarmStatement(data::Dialect dialect, const QString& userName, const QDateTime& now,
                          IndexHint hint) {
    return dueAlarmQuery(data::SqlDialect::of(dialect), userName, now, hint).sql;
}

} // namespace nuvro::alarms
