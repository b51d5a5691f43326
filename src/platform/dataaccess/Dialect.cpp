/*
 * Builds the pieces of SQL that SQLite, SQL Server, Access, PostgreSQL and MySQL or MariaDB spell
 * differently, so that callers can assemble statements without asking which server they talk to. A
 * caller gets one shared, read-only SqlDialect from of(), with fromServerName() to pick the kind
 * when only the server's own name is known. The methods return text or facts and run nothing
 * themselves. An empty string means that this dialect has no such statement or needs none, and
 * callers must check for it before running the result. Values become literals through text(),
 * dateLiteral() and timeLiteral(), while column names and expressions go into the SQL as they
 * come.
 */
#include "platform/dataaccess/Dialect.h"

#include <QRegularExpression>

namespace nuvro::data {

namespace {

// Writes a quote character twice, which is how SQL keeps one inside a literal: O'Brien becomes
// O''Brien. The caller adds the enclosing quotes.
QString doubled(QString text, QChar quote) {
    return text.replace(quote, QString(2, quote));
}

} // namespace

// The objects are built on the first call and live until the program ends, so callers may keep the
// reference, and the language makes that first construction safe between threads. The switch has
// no default, which lets a compiler warn when a new dialect is not handled here.
const SqlDialect& SqlDialect::of(Dialect dialect) {
    static const SqlDialect sqlite(Dialect::SQLite);
    static const SqlDialect sqlServer(Dialect::SQLServer);
    static const SqlDialect access(Dialect::Access);
    static const SqlDialect postgres(Dialect::PostgreSQL);
    static const SqlDialect mysql(Dialect::MySQL);
    switch (dialect) {
    case Dialect::SQLServer:
        return sqlServer;
    case Dialect::Access:
        return access;
    case Dialect::PostgreSQL:
        return postgres;
    case Dialect::MySQL:
        return mysql;
    case Dialect::SQLite:
        break;
    }
    return sqlite;
}

// Looks for a known word in the name in any letter case, so "Microsoft SQL Server" gives
// SQLServer. MariaDB and MySQL share one dialect. An empty or unknown name gives nullopt and
// leaves the choice to the caller.
std::optional<Dialect> SqlDialect::fromServerName(const QString& dbmsName) {
    const QString n = dbmsName.trimmed().toLower();
    if (n.contains(QLatin1String("postgres"))) {
        return Dialect::PostgreSQL;
    }
    if (n.contains(QLatin1String("mariadb")) || n.contains(QLatin1String("mysql"))) {
        return Dialect::MySQL;
    }
    if (n.contains(QLatin1String("sql server"))) {
        return Dialect::SQLServer;
    }
    if (n.contains(QLatin1String("sqlite"))) {
        return Dialect::SQLite;
    }
    // The bare word counts only when it is the whole name, since other products may have "access"
    // somewhere in theirs.
    if (n == QLatin1String("access") || n.contains(QLatin1String("ms access"))) {
        return Dialect::Access;
    }
    return std::nullopt;
}

QString SqlDialect::name() const {
    switch (m_kind) {
    case Dialect::SQLServer:
        return QStringLiteral("SQLServer");
    case Dialect::Access:
        return QStringLiteral("Access");
    case Dialect::PostgreSQL:
        return QStringLiteral("PostgreSQL");
    case Dialect::MySQL:
        return QStringLiteral("MySQL");
    case Dialect::SQLite:
        break;
    }
    return QStringLiteral("SQLite");
}

// Besides its own answer, this decides below whether the overloads that take a column's kind or
// collation use that knowledge or fall back to the general form.
bool SqlDialect::bindsValues() const {
    return m_kind == Dialect::PostgreSQL || m_kind == Dialect::MySQL;
}

// Pairs with limit(): for any dialect exactly one of the two returns text, so a query can carry
// both. With 5 rows SQL Server gets "SELECT TOP 5 ..." and PostgreSQL gets "... LIMIT 5". The
// space each one needs is part of its text.
QString SqlDialect::top(int rows) const {
    const bool first = m_kind == Dialect::SQLServer || m_kind == Dialect::Access;
    return first ? QStringLiteral("TOP %1 ").arg(rows) : QString();
}

QString SqlDialect::limit(int rows) const {
    const bool last = m_kind != Dialect::SQLServer && m_kind != Dialect::Access;
    return last ? QStringLiteral(" LIMIT %1").arg(rows) : QString();
}

QString SqlDialect::text(const QString& value) const {
    switch (m_kind) {
    case Dialect::SQLServer:
        // The N prefix makes the literal Unicode. Without it the server converts the text to the
        // database's code page, and letters outside that page, such as Hebrew ones, can turn into
        // question marks.
        return QStringLiteral("N'") + doubled(value, u'\'') + QLatin1Char('\'');
    case Dialect::MySQL:
        // MySQL reads a backslash in a literal as an escape by default, so it is doubled too.
        // Otherwise a value ending in a backslash would swallow the closing quote.
        return QLatin1Char('\'') + doubled(doubled(value, u'\\'), u'\'') + QLatin1Char('\'');
    case Dialect::Access:
    case Dialect::PostgreSQL:
    case Dialect::SQLite:
        break;
    }
    return QLatin1Char('\'') + doubled(value, u'\'') + QLatin1Char('\'');
}

// On MySQL the text is converted to utf8mb4 and handed over as bytes, so no connection character
// set alters it on the way, and the reader must decode it as UTF-8. The other dialects get the
// expression unchanged.
QString SqlDialect::textColumn(const QString& expr, const QString& alias) const {
    if (m_kind != Dialect::MySQL) {
        return alias.isEmpty() ? expr : expr + QStringLiteral(" AS ") + alias;
    }
    // The cast would lose the column's name, so it is given again: "c.Name" comes back as "Name".
    // Anything more complex than a column needs an alias, because only the part after the last dot
    // is taken.
    const QString name = alias.isEmpty() ? expr.section(QLatin1Char('.'), -1) : alias;
    return QStringLiteral("CAST(CONVERT(%1 USING utf8mb4) AS BINARY) AS %2").arg(expr, name);
}

// Only Access takes double quotes around a text here; in standard SQL they enclose an identifier,
// so the others get the ordinary literal.
QString SqlDialect::doubleQuotedText(const QString& value) const {
    if (m_kind == Dialect::Access) {
        return QLatin1Char('"') + doubled(value, u'"') + QLatin1Char('"');
    }
    return text(value);
}

// The parts must already be SQL, such as columns or results of text(). A NULL part makes the whole
// result NULL except with Access's &, which reads it as empty, so wrap columns that may be NULL in
// ifNull(). MySQL needs the function because || is a logical OR there by default.
QString SqlDialect::concat(const QStringList& parts) const {
    switch (m_kind) {
    case Dialect::SQLServer:
        return parts.join(QStringLiteral(" + "));
    case Dialect::Access:
        return parts.join(QStringLiteral(" & "));
    case Dialect::MySQL:
        return QStringLiteral("CONCAT(") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
    case Dialect::PostgreSQL:
    case Dialect::SQLite:
        break;
    }
    return parts.join(QStringLiteral(" || "));
}

QString SqlDialect::ifNull(const QString& expr, const QString& alt) const {
    switch (m_kind) {
    case Dialect::SQLServer:
        return QStringLiteral("ISNULL(%1, %2)").arg(expr, alt);
    case Dialect::Access:
        // The expression appears twice in the Access form, so it should be cheap and give the same
        // value both times.
        return QStringLiteral("IIF(%1 IS NULL, %2, %1)").arg(expr, alt);
    case Dialect::SQLite:
        return QStringLiteral("IFNULL(%1, %2)").arg(expr, alt);
    case Dialect::PostgreSQL:
    case Dialect::MySQL:
        break;
    }
    return QStringLiteral("COALESCE(%1, %2)").arg(expr, alt);
}

QString SqlDialect::textLength(const QString& column) const {
    switch (m_kind) {
    case Dialect::SQLServer:
    case Dialect::Access:
        return QStringLiteral("LEN(%1)").arg(column);
    case Dialect::MySQL:
        // MySQL's LENGTH counts bytes, and a Hebrew letter takes two in UTF-8; CHAR_LENGTH counts
        // characters as the other dialects do.
        return QStringLiteral("CHAR_LENGTH(%1)").arg(column);
    case Dialect::PostgreSQL:
    case Dialect::SQLite:
        break;
    }
    return QStringLiteral("LENGTH(%1)").arg(column);
}

QString SqlDialect::sameText(const QString& column, const QString& valueSql) const {
    switch (m_kind) {
    case Dialect::SQLite:
        // NOCASE folds only the letters A to Z. Other alphabets still compare exactly.
        return QStringLiteral("%1 = %2 COLLATE NOCASE").arg(column, valueSql);
    case Dialect::PostgreSQL:
    case Dialect::MySQL:
        // LOWER on both sides: right under a case-sensitive, binary or case-insensitive collation.
        return QStringLiteral("LOWER(%1) = LOWER(%2)").arg(column, valueSql);
    case Dialect::SQLServer:
    case Dialect::Access:
        break;
    }
    // The office databases of these two ignore letter case by default.
    return QStringLiteral("%1 = %2").arg(column, valueSql);
}

// When the column's collation already ignores case, the plain comparison gives the same answer and
// can use an ordinary index, which LOWER around the column prevents. The flag changes nothing for
// the other three dialects; SQLite keeps its NOCASE.
QString SqlDialect::sameText(const QString& column, const QString& valueSql, bool columnIgnoresCase) const {
    if (columnIgnoresCase && bindsValues()) {
        return QStringLiteral("%1 = %2").arg(column, valueSql);
    }
    return sameText(column, valueSql);
}

// Access stores Yes as -1, so a comparison with 1 would find no row there.
QString SqlDialect::truth(bool value) const {
    if (!value) {
        return QStringLiteral("0");
    }
    return m_kind == Dialect::Access ? QStringLiteral("-1") : QStringLiteral("1");
}

// A NULL column is not on: the comparison gives NULL and the row is left out. Its counterpart
// isOffOrNull() picks such rows up, so together they cover every row of a column that holds only
// the dialect's own truth values.
QString SqlDialect::isOn(const QString& column) const {
    switch (m_kind) {
    case Dialect::PostgreSQL:
        // Boolean and whole-number columns alike; 1 and -1 are both on.
        return QStringLiteral("CAST(%1 AS INTEGER) <> 0").arg(column);
    case Dialect::MySQL:
        return QStringLiteral("%1 <> 0").arg(column);
    case Dialect::SQLServer:
    case Dialect::Access:
        return QStringLiteral("(%1)=%2").arg(column, truth(true));
    case Dialect::SQLite:
        break;
    }
    return QStringLiteral("%1 = %2").arg(column, truth(true));
}

QString SqlDialect::isOffOrNull(const QString& column) const {
    switch (m_kind) {
    case Dialect::PostgreSQL:
        return QStringLiteral("COALESCE(CAST(%1 AS INTEGER), 0) = 0").arg(column);
    case Dialect::MySQL:
        return QStringLiteral("COALESCE(%1, 0) = 0").arg(column);
    case Dialect::SQLServer:
        return QStringLiteral("(%1=0 OR %1 IS NULL)").arg(column);
    case Dialect::SQLite:
        return QStringLiteral("IFNULL(%1, 0) = 0").arg(column);
    case Dialect::Access:
        break;
    }
    // A Yes/No column in Access cannot hold NULL, so the test for 0 is enough.
    return QStringLiteral("(%1)=0").arg(column);
}

// Knowing the column's kind saves the cast of the general form, so the column stands bare in the
// condition and an index on it can serve. Dialects that do not bind values ignore the kind.
QString SqlDialect::isOn(const QString& column, TruthColumn kind) const {
    if (!bindsValues()) {
        return isOn(column);
    }
    if (kind == TruthColumn::Boolean && m_kind == Dialect::PostgreSQL) {
        return QStringLiteral("%1 IS TRUE").arg(column);
    }
    // -1 and 1 alike; MariaDB's booleans are whole numbers.
    return QStringLiteral("%1 <> 0").arg(column);
}

QString SqlDialect::isOffOrNull(const QString& column, TruthColumn kind) const {
    if (!bindsValues()) {
        return isOffOrNull(column);
    }
    if (kind == TruthColumn::Boolean && m_kind == Dialect::PostgreSQL) {
        // IS NOT TRUE holds for both FALSE and NULL, which a plain comparison with FALSE would
        // not.
        return QStringLiteral("%1 IS NOT TRUE").arg(column);
    }
    return QStringLiteral("(%1 = 0 OR %1 IS NULL)").arg(column);
}

// Both queries name their result columns tbl, col, kind, cschema and cname, so one reader serves
// both servers; the type names in kind remain each server's own. At least one table is needed,
// since an empty IN list is not valid SQL on either server.
QString SqlDialect::columnFactsQuery(const QStringList& tables) const {
    QStringList names;
    for (const QString& table : tables) {
        names << text(catalogName(table));
    }
    switch (m_kind) {
    case Dialect::PostgreSQL: {
        // The catalog itself: its information_schema views cost milliseconds on every run.
        QStringList tableIds;
        for (const QString& name : names) {
            // to_regclass gives NULL for a table that does not exist, so that table simply adds no
            // rows instead of failing the query.
            tableIds << QStringLiteral("to_regclass(%1)").arg(name);
        }
        // The collation joins are LEFT joins because numbers and dates have none and would drop
        // out otherwise. System columns have numbers below 1, and dropped columns stay in the
        // catalog marked as such; the last two conditions leave both out.
        return QStringLiteral(
                   "SELECT c.relname AS tbl, a.attname AS col, format_type(a.atttypid, NULL) AS kind, "
                   "n.nspname AS cschema, k.collname AS cname FROM pg_attribute a JOIN pg_class c ON c.oid = "
                   "a.attrelid LEFT JOIN pg_collation k ON k.oid = a.attcollation LEFT JOIN pg_namespace n "
                   "ON "
                   "n.oid = k.collnamespace WHERE a.attrelid IN (%1) AND a.attnum > 0 AND NOT a.attisdropped")
            .arg(tableIds.join(QStringLiteral(", ")));
    }
    case Dialect::MySQL:
        // MariaDB keeps its collations in no schema.
        return QStringLiteral(
                   "SELECT table_name AS tbl, column_name AS col, data_type AS kind, NULL AS cschema, "
                   "collation_name AS cname FROM information_schema.columns WHERE table_schema = "
                   "DATABASE() AND table_name IN (%1)")
            .arg(names.join(QStringLiteral(", ")));
    case Dialect::SQLite:
    case Dialect::SQLServer:
    case Dialect::Access:
        break;
    }
    return {};
}

// Only MySQL's names answer this: utf8mb4_general_ci gives true, utf8mb4_bin false, and an empty
// name false. Elsewhere nullopt means the name tells nothing, and collationIgnoresCaseQuery() lets
// PostgreSQL itself answer.
std::optional<bool> SqlDialect::collationIgnoresCase(const QString& collation) const {
    if (m_kind != Dialect::MySQL) {
        return std::nullopt;
    }
    // MariaDB names its collations by how they compare: _ci ignores letter case, _cs and _bin do not.
    return collation.endsWith(QLatin1String("_ci"), Qt::CaseInsensitive);
}

// The server compares 'a' with 'A' under the collation and answers 1 or 0 in the column ci. The
// names are quoted because PostgreSQL would fold en_US to en_us and not find it.
QString SqlDialect::collationIgnoresCaseQuery(const QString& schema, const QString& collation) const {
    if (m_kind != Dialect::PostgreSQL) {
        return {};
    }
    const auto quoted = [](const QString& name) {
        return QLatin1Char('"') + doubled(name, u'"') + QLatin1Char('"');
    };
    const QString name =
        schema.isEmpty() ? quoted(collation) : quoted(schema) + QLatin1Char('.') + quoted(collation);
    return QStringLiteral("SELECT CASE WHEN 'a' = 'A' COLLATE %1 THEN 1 ELSE 0 END AS ci").arg(name);
}

// Boolean is answered with TRUE or FALSE before the dialect is looked at, so pass it only for a
// column that takes these words.
QString SqlDialect::truthAssignment(bool value, TruthColumn kind, const QString& signColumn) const {
    if (kind == TruthColumn::Boolean) {
        return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    }
    if (value && bindsValues()) {
        // Keeps the sign convention already used in the row: where signColumn holds -1, true is
        // written as -1. With 0, 1 or NULL there, the ELSE branch writes 1.
        return QStringLiteral("CASE WHEN %1 < 0 THEN -1 ELSE 1 END").arg(signColumn);
    }
    return truth(value);
}

QString SqlDialect::columnTypeQuery(const QString& table, const QString& column) const {
    if (m_kind != Dialect::PostgreSQL) {
        return {};
    }
    return QStringLiteral("SELECT data_type FROM information_schema.columns WHERE table_schema = "
                          "current_schema() AND table_name = %1 AND column_name = %2")
        .arg(text(catalogName(table)), text(catalogName(column)));
}

// The moment is used in its own time zone, cut to whole seconds, and a row at exactly that second
// counts. For 2 March 2024, 09:05, the threshold is "20240302 09:05:00". A row with a NULL date or
// time does not match in the pair comparison at the end.
QString SqlDialect::atOrBefore(const QString& dateColumn, const QString& timeColumn,
                               const QDateTime& moment) const {
    // The office's own texts compare "yyyymmdd hh:nn:ss".
    const QString threshold = moment.date().toString(QStringLiteral("yyyyMMdd")) + QLatin1Char(' ') +
                              moment.time().toString(QStringLiteral("HH:mm:ss"));
    switch (m_kind) {
    case Dialect::SQLServer:
        // With a datetime column, + turns the time text into a time and adds it, and the threshold
        // is converted likewise, so no space is needed between the two.
        return QStringLiteral("%1 + CONVERT(nvarchar(8),%2,108)<='%3'")
            .arg(dateColumn, timeColumn, threshold);
    case Dialect::Access:
        // This compares texts, so the time column must hold two-digit hours: "9:05:00" would sort
        // after "10:00:00".
        return QStringLiteral("FORMAT(%1,'yyyymmdd') & ' ' & %2<='%3'")
            .arg(dateColumn, timeColumn, threshold);
    case Dialect::SQLite:
    case Dialect::PostgreSQL:
    case Dialect::MySQL:
        break;
    }
    // Date and time compared apart, so typed and text columns alike are read in their own order and
    // an index on the two serves it.
    return QStringLiteral("(%1, %2) <= (%3, %4)")
        .arg(dateColumn, timeColumn, dateLiteral(moment.date()), timeLiteral(moment.time()));
}

// The date must be valid, because an invalid QDate formats as nothing and leaves only the
// delimiters. SQL Server reads eight digits without separators the same way under every language
// setting, and Access reads a date between # signs month first whatever the regional settings.
QString SqlDialect::dateLiteral(const QDate& date) const {
    switch (m_kind) {
    case Dialect::SQLServer:
        return QLatin1Char('\'') + date.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('\'');
    case Dialect::Access:
        return QLatin1Char('#') + date.toString(QStringLiteral("MM/dd/yyyy")) + QLatin1Char('#');
    case Dialect::SQLite:
    case Dialect::PostgreSQL:
    case Dialect::MySQL:
        break;
    }
    // An untyped literal: a date column reads it as a date, a text column keeps ISO text, which
    // sorts as the dates do.
    return QLatin1Char('\'') + date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('\'');
}

QString SqlDialect::timeLiteral(const QTime& time) const {
    return QLatin1Char('\'') + time.toString(QStringLiteral("HH:mm:ss")) + QLatin1Char('\'');
}

// PostgreSQL folds unquoted names to lower case, so a plain name returned bare finds its table or
// column in whatever case the caller wrote it. The quoted form would have to match exactly. Names
// with spaces or letters outside A to Z keep the caller's escaped form.
QString SqlDialect::identifier(const QString& name, const QString& escaped) const {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (m_kind == Dialect::PostgreSQL && plain.match(name).hasMatch()) {
        return name;
    }
    return escaped;
}

// The caller binds the table's name, for PostgreSQL in the form catalogName() gives. The columns
// of a compound key come in key order.
QString SqlDialect::primaryKeyQuery() const {
    switch (m_kind) {
    case Dialect::MySQL:
        return QStringLiteral(
            "SELECT COLUMN_NAME FROM information_schema.KEY_COLUMN_USAGE WHERE TABLE_SCHEMA = "
            "DATABASE() AND TABLE_NAME = ? AND CONSTRAINT_NAME = 'PRIMARY' ORDER BY "
            "ORDINAL_POSITION");
    case Dialect::PostgreSQL:
        return QStringLiteral(
            "SELECT k.column_name FROM information_schema.table_constraints t JOIN "
            "information_schema.key_column_usage k ON k.constraint_name = t.constraint_name AND "
            "k.table_schema = t.table_schema WHERE t.constraint_type = 'PRIMARY KEY' AND "
            "t.table_schema = current_schema() AND t.table_name = ? ORDER BY k.ordinal_position");
    case Dialect::SQLite:
    case Dialect::SQLServer:
    case Dialect::Access:
        break;
    }
    return {};
}

// PostgreSQL's catalog holds names created without quotes in lower case, so "Cases" must be looked
// up as "cases".
QString SqlDialect::catalogName(const QString& name) const {
    return m_kind == Dialect::PostgreSQL ? name.toLower() : name;
}

// An empty result sends the caller to keyAfterInsert(). The key is the first value answered; the
// alsoRead columns follow it only where insertAnswersColumns() is true. SQL Server uses neither
// keyColumn nor alsoRead.
QString SqlDialect::insertAnsweringKey(const QString& insertSql, const QString& keyColumn,
                                       const QStringList& alsoRead) const {
    switch (m_kind) {
    case Dialect::SQLServer:
        // SCOPE_IDENTITY only sees the INSERT of its own batch: a prepared statement runs in a
        // scope of its own, so the two go to the server together.
        return QStringLiteral("SET NOCOUNT ON; %1; SELECT SCOPE_IDENTITY()").arg(insertSql);
    case Dialect::PostgreSQL:
        return keyColumn.isEmpty()
                   ? QString()
                   : QStringLiteral("%1 RETURNING %2")
                         .arg(insertSql, (QStringList{keyColumn} + alsoRead).join(QStringLiteral(", ")));
    case Dialect::Access:
    case Dialect::SQLite:
    case Dialect::MySQL:
        break;
    }
    return {};
}

bool SqlDialect::insertAnswersColumns() const {
    return m_kind == Dialect::PostgreSQL;
}

// Each of these functions answers for its own connection, so the query must run on the connection
// that did the INSERT and before another INSERT there.
QString SqlDialect::keyAfterInsert() const {
    switch (m_kind) {
    case Dialect::Access:
        return QStringLiteral("SELECT @@IDENTITY");
    case Dialect::SQLite:
        return QStringLiteral("SELECT last_insert_rowid()");
    case Dialect::MySQL:
        // A whole number as the program reads keys; the function itself answers an unsigned one.
        return QStringLiteral("SELECT CAST(LAST_INSERT_ID() AS SIGNED)");
    case Dialect::SQLServer:
    case Dialect::PostgreSQL:
        break;
    }
    return {};
}

// Takes one row, with a placeholder for each column in the given order. SQL Server and Access get
// a plain INSERT, so there a duplicate key comes back as an error that the caller has to expect.
QString SqlDialect::insertIfAbsent(const QString& table, const QStringList& columns) const {
    const QString marks = QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", "));
    const QString into =
        QStringLiteral("INTO %1 (%2) VALUES (%3)").arg(table, columns.join(QStringLiteral(", ")), marks);
    switch (m_kind) {
    case Dialect::SQLite:
        return QStringLiteral("INSERT OR IGNORE ") + into;
    case Dialect::MySQL:
        return QStringLiteral("INSERT IGNORE ") + into;
    case Dialect::PostgreSQL:
        return QStringLiteral("INSERT ") + into + QStringLiteral(" ON CONFLICT DO NOTHING");
    case Dialect::SQLServer:
    case Dialect::Access:
        break;
    }
    return QStringLiteral("INSERT ") + into;
}

// RETURNING lists only the rows really inserted: if one of three is already there, two answers
// come back. The answered columns should therefore identify a row, not rely on its position.
QString SqlDialect::insertManyIfAbsent(const QString& table, const QStringList& columns, qsizetype rows,
                                       const QString& answered) const {
    if (m_kind != Dialect::PostgreSQL || rows < 1) {
        return {};
    }
    return insertMany(table, columns, rows) + QStringLiteral(" ON CONFLICT DO NOTHING RETURNING ") + answered;
}

QString SqlDialect::fastCompression() const {
    if (m_kind != Dialect::PostgreSQL) {
        return {};
    }
    // LZ4 (PostgreSQL 14 and later, where built with it) is several times faster than the default
    // and read back the same way by every client.
    return QStringLiteral(
        "SELECT set_config('default_toast_compression', 'lz4', false) FROM pg_settings WHERE name = "
        "'default_toast_compression' AND source = 'default' AND 'lz4' = ANY (enumvals)");
}

bool SqlDialect::updatesManyRowsAtOnce() const {
    return m_kind == Dialect::PostgreSQL;
}

// Two rows of two columns give VALUES (?, ?), (?, ?), to be bound row after row. The caller keeps
// rows times columns within the server's limit on parameters, which for SQL Server is 2100.
QString SqlDialect::insertMany(const QString& table, const QStringList& columns, qsizetype rows) const {
    if (m_kind == Dialect::Access || rows < 1) {
        return {};
    }
    const QString row = QLatin1Char('(') +
                        QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")) +
                        QLatin1Char(')');
    return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
        .arg(table, columns.join(QStringLiteral(", ")), QStringList(rows, row).join(QStringLiteral(", ")));
}

// Zero does not mean the same everywhere: PostgreSQL then waits without limit, while SQL Server
// does not wait at all.
QString SqlDialect::lockTimeout(int seconds) const {
    switch (m_kind) {
    case Dialect::PostgreSQL:
        return QStringLiteral("SET lock_timeout = '%1s'").arg(seconds);
    case Dialect::MySQL:
        return QStringLiteral("SET SESSION innodb_lock_wait_timeout = %1").arg(seconds);
    case Dialect::SQLServer:
        // SQL Server counts in milliseconds, so 5 seconds become 5000. The 64-bit product keeps
        // large values from overflowing an int.
        return QStringLiteral("SET LOCK_TIMEOUT %1").arg(qint64{seconds} * 1000);
    case Dialect::SQLite:
    case Dialect::Access:
        break;
    }
    return {};
}

// Compilation and parallel workers cost time at the start that only long queries win back. The
// join with pg_settings skips a setting the server does not know, where a plain SET would fail.
QString SqlDialect::shortStatements() const {
    if (m_kind != Dialect::PostgreSQL) {
        return {};
    }
    return QStringLiteral(
        "SELECT set_config(s.name, s.value, false) FROM (VALUES ('jit', 'off'), "
        "('max_parallel_workers_per_gather', '0')) AS s (name, value) JOIN pg_settings p ON p.name = s.name");
}

// The level applies to the transactions that follow, so this must run before one is begun.
QString SqlDialect::readCommitted() const {
    // MariaDB reads repeatably by default, and from 11.6 on a write into a row that another
    // session committed after this transaction's first read fails ("Record has changed since last
    // read") where it used to wait and then see that row.
    return m_kind == Dialect::MySQL ? QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED")
                                    : QString();
}

// The key over Account and ServerId allows one row for each mail of an account. The table name
// goes in as it is, also within quotes and the Access constraint's name, so it must be a plain
// identifier.
QString SqlDialect::createStoredMailTable(const QString& table) const {
    switch (m_kind) {
    case Dialect::PostgreSQL:
        return QStringLiteral(
                   "CREATE TABLE IF NOT EXISTS %1 (Account VARCHAR(320) NOT NULL, "
                   "ServerId VARCHAR(255) NOT NULL, msgID INTEGER, PRIMARY KEY (Account, ServerId))")
            .arg(table);
    case Dialect::MySQL:
        // The ascii_bin collation compares server ids exactly, so "aB1" and "Ab1" stay two mails.
        return QStringLiteral(
                   "CREATE TABLE IF NOT EXISTS %1 (Account VARCHAR(320) NOT NULL, "
                   "ServerId VARCHAR(255) CHARACTER SET ascii COLLATE ascii_bin NOT NULL, msgID INTEGER, "
                   "PRIMARY KEY (Account, ServerId)) DEFAULT CHARSET=utf8mb4")
            .arg(table);
    case Dialect::SQLServer:
        // The key takes at most 640 bytes for Account and 255 for ServerId, 895 together, which
        // fits SQL Server's limit of 900 for a clustered key.
        return QStringLiteral(
                   "IF OBJECT_ID(N'%1', N'U') IS NULL CREATE TABLE %1 (Account NVARCHAR(320) NOT "
                   "NULL, ServerId VARCHAR(255) NOT NULL, msgID INT, PRIMARY KEY (Account, ServerId))")
            .arg(table);
    case Dialect::Access:
        // Access has no IF NOT EXISTS, so this fails when the table is already there. Its TEXT
        // columns hold at most 255 characters, hence the shorter Account.
        return QStringLiteral("CREATE TABLE %1 (Account TEXT(255) NOT NULL, ServerId TEXT(255) NOT NULL, "
                              "msgID LONG, CONSTRAINT pk%1 PRIMARY KEY (Account, ServerId))")
            .arg(table);
    case Dialect::SQLite:
        break;
    }
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (Account TEXT NOT NULL, ServerId TEXT NOT NULL, "
                          "msgID INTEGER, PRIMARY KEY (Account, ServerId))")
        .arg(table);
}

} // namespace nuvro::data
