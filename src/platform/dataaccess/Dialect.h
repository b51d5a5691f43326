#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>
#include <optional>

namespace nuvro::data {

// The SQL dialect the office database speaks.
enum class Dialect { SQLite, SQLServer, Access, PostgreSQL, MySQL };

// How a truth column of the office keeps its values.
enum class TruthColumn { Integer, Boolean };

// Everything the program's statements write differently per dialect. Callers ask this object and
// never switch on the dialect themselves. SQL Server and Access get the texts the office's own
// programs have always sent; the servers get texts with bound values where a value comes from
// outside (a user name), written so that they work whatever types the office gave its columns.
class SqlDialect {
public:
    static const SqlDialect& of(Dialect dialect);
    // The dialect of a server by the name its ODBC driver reports (SQL_DBMS_NAME); none when unknown.
    static std::optional<Dialect> fromServerName(const QString& dbmsName);

    Dialect kind() const { return m_kind; }
    QString name() const;

    // Statements of this dialect carry outside values as bound parameters (?) rather than literals.
    bool bindsValues() const;

    // Row limit: "TOP n " right after SELECT, or " LIMIT n" at the end; the other is empty.
    QString top(int rows) const;
    QString limit(int rows) const;

    // A text literal: the quote character doubled inside it (and the backslash, which MySQL
    // takes as an escape); Unicode literals in SQL Server, double quotes in Access.
    QString text(const QString& value) const;
    // A text column as a SELECT reads it, named alias (the column's own name when empty). MySQL
    // sends it as its UTF-8 bytes: MariaDB's ODBC driver miscounts the length of some Hebrew texts
    // it converts itself ('כהן' arrives as 'כה'); bytes arrive whole, and read as text they are the
    // same text. Elsewhere the column as it stands.
    QString textColumn(const QString& expr, const QString& alias = {}) const;
    // A text literal where the dialect also takes double quotes for one (Access); text() elsewhere.
    QString doubleQuotedText(const QString& value) const;
    // Pieces of text joined into one.
    QString concat(const QStringList& parts) const;
    // expr, or alt where expr is NULL.
    QString ifNull(const QString& expr, const QString& alt) const;
    // The length in characters of a text column.
    QString textLength(const QString& column) const;
    // column equals the text valueSql without regard to letter case, whatever the column's collation.
    QString sameText(const QString& column, const QString& valueSql) const;
    // The same where the column's own collation is known to ignore letter case: on a server a plain
    // equality, which the column's index serves.
    QString sameText(const QString& column, const QString& valueSql, bool columnIgnoresCase) const;

    // Truth values: the literal the dialect writes into an integer column (1, or -1 in Access, and 0).
    QString truth(bool value) const;
    // A condition true where a truth column is on (any non-zero or true value).
    QString isOn(const QString& column) const;
    // A condition true where a truth column is off or NULL.
    QString isOffOrNull(const QString& column) const;
    // The value written into a truth column of a row: boolean columns take TRUE and FALSE; integer
    // columns of the servers keep the sign the row itself uses (-1 where `signColumn` is negative).
    QString truthAssignment(bool value, TruthColumn kind, const QString& signColumn) const;
    // The same two conditions for a column whose kind is known: a boolean column is tested as a
    // boolean, an integer one as an integer, so the server compares the column as it stands.
    QString isOn(const QString& column, TruthColumn kind) const;
    QString isOffOrNull(const QString& column, TruthColumn kind) const;
    // A query listing the columns of the given tables on a server, one row each: tbl, col, kind
    // (the type's name), cschema and cname (the column's collation, NULL for the default); empty
    // where the program does not ask.
    QString columnFactsQuery(const QStringList& tables) const;
    // Whether a collation named by columnFactsQuery ignores letter case: decided from its name, or
    // a query answering 1 or 0 (column ci) where only the server can tell (ignoresCase left unset).
    QString collationIgnoresCaseQuery(const QString& schema, const QString& collation) const;
    std::optional<bool> collationIgnoresCase(const QString& collation) const;
    // A query giving one row whose first value names the column's type, where the dialect has
    // boolean columns that integers cannot be written into (PostgreSQL); empty elsewhere.
    QString columnTypeQuery(const QString& table, const QString& column) const;

    // The condition that the moment of dateColumn and timeColumn is at or before `moment`.
    QString atOrBefore(const QString& dateColumn, const QString& timeColumn, const QDateTime& moment) const;

    // Dates and times as the dialect writes them into the office's date and time columns (text or
    // typed): the literal with its quotes.
    QString dateLiteral(const QDate& date) const;
    QString timeLiteral(const QTime& time) const;

    // A name of a table or column as the program's own statements spell it; escaped is the
    // driver's quoted form. PostgreSQL folds unquoted names to lower case, so a plain name stays
    // unquoted there.
    QString identifier(const QString& name, const QString& escaped) const;
    // A query with the table's name bound that lists the columns of its primary key in order, for
    // drivers whose catalog functions do not find it; empty where the driver's own answer serves.
    QString primaryKeyQuery() const;
    // A table's name as the server's catalog keeps it.
    QString catalogName(const QString& name) const;

    // The new key of an insert: the statement that inserts and answers the key in one (empty when
    // the key is asked for afterwards), and the query that asks for it after the insert. Where
    // insertAnswersColumns(), the same statement answers alsoRead after the key, so that what the
    // database filled in needs no second trip to the server.
    QString insertAnsweringKey(const QString& insertSql, const QString& keyColumn,
                               const QStringList& alsoRead = {}) const;
    bool insertAnswersColumns() const;
    QString keyAfterInsert() const;

    // An insert that another workstation may have made first: nothing happens when a row with the
    // same key is there already (the rows affected tell). Values are bound in column order.
    QString insertIfAbsent(const QString& table, const QStringList& columns) const;

    // The same for many rows in one statement, answering the answered column of the rows it
    // inserted; empty where the dialect cannot tell which rows those were.
    QString insertManyIfAbsent(const QString& table, const QStringList& columns, qsizetype rows,
                               const QString& answered) const;
    // A statement for the session that compresses long values the fastest way the server knows,
    // unless its administrator set a way; empty where there is nothing to choose.
    QString fastCompression() const;
    // Whether held changes to many rows go to the server in one statement: where each statement
    // is a trip to a server, not a call into the embedded database.
    bool updatesManyRowsAtOnce() const;
    // An insert of many rows in one statement (values bound row by row); empty where each row takes
    // a statement of its own.
    QString insertMany(const QString& table, const QStringList& columns, qsizetype rows) const;

    // The statement that makes a session wait at most `seconds` for a row another session holds;
    // empty where the dialect has none.
    QString lockTimeout(int seconds) const;
    // A statement that suits the session to the program's short statements (no query compiled to
    // machine code, no worker processes: both cost more than the few rows they read); empty where
    // there is nothing to set. A server that lacks a setting ignores it.
    QString shortStatements() const;

    // The statement that makes each statement of a session read what other sessions committed
    // before it began (read committed), as workstations deciding between them need; empty where
    // that is the server's default already.
    QString readCommitted() const;

    // The program's table of stored server messages in the dialect's own types.
    QString createStoredMailTable(const QString& table) const;

private:
    explicit SqlDialect(Dialect kind) : m_kind(kind) {}
    Dialect m_kind;
};

} // namespace nuvro::data
