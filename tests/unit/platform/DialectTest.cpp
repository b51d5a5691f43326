#include "platform/dataaccess/Dialect.h"

#include <gtest/gtest.h>

using namespace nuvro::data;

namespace {

// Shared by the tests below and read through const references, so no test can change a dialect for
// the next one.
const SqlDialect& sqlite = SqlDialect::of(Dialect::SQLite);
const SqlDialect& sqlServer = SqlDialect::of(Dialect::SQLServer);
const SqlDialect& access = SqlDialect::of(Dialect::Access);
const SqlDialect& postgres = SqlDialect::of(Dialect::PostgreSQL);
const SqlDialect& mysql = SqlDialect::of(Dialect::MySQL);

TEST(Dialect, RendersWhatDiffersPerDialect) {
    const struct {
        const SqlDialect& d;
        QString rendered;
        QString expected;
    } cases[] = {
        // Row limit: first or last.
        {sqlServer, sqlServer.top(10) + "|" + sqlServer.limit(10), "TOP 10 |"},
        {postgres, postgres.top(10) + "|" + postgres.limit(10), "| LIMIT 10"},
        // Joining text.
        {sqlServer, sqlServer.concat({"a", "b"}), "a + b"},
        {access, access.concat({"a", "b"}), "a & b"},
        {postgres, postgres.concat({"a", "b"}), "a || b"},
        {mysql, mysql.concat({"a", "b"}), "CONCAT(a, b)"},
        // Text literals: quotes doubled; MySQL's backslash cannot escape the closing quote.
        {sqlServer, sqlServer.text("O'Hara"), "N'O''Hara'"},
        {access, access.doubleQuotedText("a\"b"), "\"a\"\"b\""},
        {mysql, mysql.text("x\\' OR 1=1 -- "), "'x\\\\'' OR 1=1 -- '"},
        {postgres, postgres.text("x\\'"), "'x\\'''"},
        // Text length and case-blind comparison.
        {sqlServer, sqlServer.textLength("c"), "LEN(c)"},
        {mysql, mysql.textLength("c"), "CHAR_LENGTH(c)"},
        {postgres, postgres.textLength("c"), "LENGTH(c)"},
        {sqlite, sqlite.sameText("c", "'x'"), "c = 'x' COLLATE NOCASE"},
        {postgres, postgres.sameText("c", "?"), "LOWER(c) = LOWER(?)"},
        // Truth: read whatever the column's type; written by the column's kind and the row's sign.
        {access, access.isOn("c") + "|" + access.isOffOrNull("c"), "(c)=-1|(c)=0"},
        {postgres, postgres.isOn("c"), "CAST(c AS INTEGER) <> 0"},
        {mysql, mysql.isOffOrNull("c"), "COALESCE(c, 0) = 0"},
        // A column of known kind is compared as it stands, so an index can serve it.
        {postgres,
         postgres.isOn("c", TruthColumn::Boolean) + "|" + postgres.isOffOrNull("c", TruthColumn::Boolean),
         "c IS TRUE|c IS NOT TRUE"},
        {postgres,
         postgres.isOn("c", TruthColumn::Integer) + "|" + postgres.isOffOrNull("c", TruthColumn::Integer),
         "c <> 0|(c = 0 OR c IS NULL)"},
        {mysql, mysql.isOn("c", TruthColumn::Boolean), "c <> 0"},
        {sqlServer, sqlServer.isOn("c", TruthColumn::Boolean), "(c)=1"},
        {postgres, postgres.sameText("c", "?", true) + "|" + postgres.sameText("c", "?", false),
         "c = ?|LOWER(c) = LOWER(?)"},
        {sqlite, sqlite.sameText("c", "'x'", true), "c = 'x' COLLATE NOCASE"},
        {postgres, postgres.collationIgnoresCaseQuery("public", "c\"i"),
         "SELECT CASE WHEN 'a' = 'A' COLLATE \"public\".\"c\"\"i\" THEN 1 ELSE 0 END AS ci"},
        {postgres, postgres.truthAssignment(true, TruthColumn::Boolean, "s"), "TRUE"},
        {mysql, mysql.truthAssignment(true, TruthColumn::Integer, "s"), "CASE WHEN s < 0 THEN -1 ELSE 1 END"},
        {mysql, mysql.truthAssignment(false, TruthColumn::Integer, "s"), "0"},
        {access, access.truthAssignment(true, TruthColumn::Integer, "s"), "-1"},
        // Dates and times.
        {sqlServer, sqlServer.dateLiteral(QDate(2026, 3, 5)), "'20260305'"},
        {access, access.dateLiteral(QDate(2026, 3, 5)), "#03/05/2026#"},
        {postgres, postgres.dateLiteral(QDate(2026, 3, 5)) + postgres.timeLiteral(QTime(7, 8, 9)),
         "'2026-03-05''07:08:09'"},
        {mysql, mysql.atOrBefore("d", "t", QDateTime(QDate(2026, 3, 5), QTime(17, 8, 9))),
         "(d, t) <= ('2026-03-05', '17:08:09')"},
        // New keys and inserts another workstation may have made.
        {postgres, postgres.insertAnsweringKey("INSERT x", "msgID"), "INSERT x RETURNING msgID"},
        {postgres, postgres.insertAnsweringKey("INSERT x", "msgID", {"msgID", "msgRead"}),
         "INSERT x RETURNING msgID, msgID, msgRead"},
        {sqlServer, sqlServer.insertAnsweringKey("INSERT x", "msgID", {"msgRead"}),
         "SET NOCOUNT ON; INSERT x; SELECT SCOPE_IDENTITY()"},
        {sqlServer, sqlServer.insertAnsweringKey("INSERT x", "msgID"),
         "SET NOCOUNT ON; INSERT x; SELECT SCOPE_IDENTITY()"},
        {mysql, mysql.keyAfterInsert(), "SELECT CAST(LAST_INSERT_ID() AS SIGNED)"},
        {access, access.keyAfterInsert(), "SELECT @@IDENTITY"},
        {postgres, postgres.insertIfAbsent("t", {"a", "b"}),
         "INSERT INTO t (a, b) VALUES (?, ?) ON CONFLICT DO NOTHING"},
        {mysql, mysql.insertIfAbsent("t", {"a"}), "INSERT IGNORE INTO t (a) VALUES (?)"},
        {sqlite, sqlite.insertIfAbsent("t", {"a"}), "INSERT OR IGNORE INTO t (a) VALUES (?)"},
        {mysql, mysql.insertMany("t", {"a", "b"}, 2), "INSERT INTO t (a, b) VALUES (?, ?), (?, ?)"},
        {access, access.insertMany("t", {"a"}, 2), ""},
        {postgres, postgres.insertManyIfAbsent("t", {"a", "b"}, 2, "b"),
         "INSERT INTO t (a, b) VALUES (?, ?), (?, ?) ON CONFLICT DO NOTHING RETURNING b"},
        {mysql, mysql.insertManyIfAbsent("t", {"a"}, 2, "a"), ""},
        {sqlite, sqlite.fastCompression(), ""},
        // Names: PostgreSQL folds plain ones, so they stay unquoted.
        {postgres, postgres.identifier("tblCaseActEmails", "\"tblCaseActEmails\""), "tblCaseActEmails"},
        {mysql, mysql.identifier("msgID", "`msgID`"), "`msgID`"},
        {mysql, mysql.textColumn("t.EmailPws"),
         "CAST(CONVERT(t.EmailPws USING utf8mb4) AS BINARY) AS EmailPws"},
        {sqlServer, sqlServer.textColumn("t.EmailPws"), "t.EmailPws"},
        // A row held by another session is waited for this long.
        {postgres, postgres.lockTimeout(10), "SET lock_timeout = '10s'"},
        {mysql, mysql.lockTimeout(3), "SET SESSION innodb_lock_wait_timeout = 3"},
        {mysql, mysql.shortStatements(), ""},
        // What other workstations committed is seen (PostgreSQL and SQL Server do so by default).
        {mysql, mysql.readCommitted(), "SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED"},
        {postgres, postgres.readCommitted(), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.rendered.toStdString(), c.expected.toStdString()) << c.d.name().toStdString();
    }
}

// The ending of the name decides: _ci ignores case, while _bin and _cs do not. The result is
// optional, and nullopt means the name does not tell, which a caller must not read as false.
TEST(Dialect, MariaDbCollationsTellLetterCaseByName) {
    EXPECT_EQ(mysql.collationIgnoresCase("utf8mb4_unicode_ci"), true);
    EXPECT_EQ(mysql.collationIgnoresCase("utf8mb4_uca1400_ai_ci"), true);
    EXPECT_EQ(mysql.collationIgnoresCase("utf8mb4_bin"), false);
    EXPECT_EQ(mysql.collationIgnoresCase("latin1_general_cs"), false);
    // Only the server can tell for a PostgreSQL collation.
    EXPECT_EQ(postgres.collationIgnoresCase("ci"), std::nullopt);
    // SQL Server has no such query; empty text stands for that, so it has to be tested before
    // anything is executed.
    EXPECT_TRUE(sqlServer.columnFactsQuery({"tblCaseAct"}).isEmpty());
}

// MariaDB shares the MySQL dialect. An unfamiliar or empty name gives nullopt and no default,
// because guessing a dialect would lead to SQL the server may not understand.
TEST(Dialect, TheServersOwnNameChoosesIt) {
    const struct {
        const char* dbmsName;
        std::optional<Dialect> dialect;
    } cases[] = {{"PostgreSQL", Dialect::PostgreSQL},
                 {"MariaDB", Dialect::MySQL},
                 {"MySQL", Dialect::MySQL},
                 {"Microsoft SQL Server", Dialect::SQLServer},
                 {"SQLite", Dialect::SQLite},
                 {"ACCESS", Dialect::Access},
                 {"Oracle", std::nullopt},
                 {"", std::nullopt}};
    for (const auto& c : cases) {
        EXPECT_EQ(SqlDialect::fromServerName(QString::fromLatin1(c.dbmsName)), c.dialect) << c.dbmsName;
    }
}

} // namespace
