/*
 * Reads the catalog facts of the alarm tables in one pass, then works out whether the user names
 * can be compared without regard to letter case. The first pass sets the truth kinds and notes the
 * collation of three name columns; the second asks about those collations. A dialect with no
 * catalog query, or an Error on the way, leads to the default AlarmColumns.
 */
#include "alarms/AlarmColumns.h"

#include "platform/error/Error.h"

#include <QHash>
#include <QStringList>

namespace nuvro::alarms {

namespace {

// Catalogs may report names in another case than the statements use, such as tblcaseact for
// tblCaseAct, so case is ignored.
bool named(const QVariant& value, const QString& name) {
    return value.toString().compare(name, Qt::CaseInsensitive) == 0;
}

// Whether the server's collation of one column ignores letter case; false when it cannot tell.
bool ignoresCase(data::TrDAL& dal, const data::SqlDialect& dialect, const QString& schema,
                 const QString& collation) {
    if (collation.isEmpty()) {
        return false;
    }
    // The dialect may know the answer from the collation's name alone, which saves a query. An
    // empty optional means it cannot tell, and the server is asked instead.
    if (const std::optional<bool> byName = dialect.collationIgnoresCase(collation)) {
        return *byName;
    }
    const QString sql = dialect.collationIgnoresCaseQuery(schema, collation);
    if (sql.isEmpty()) {
        return false;
    }
    auto reader = dal.ExecuteReader(sql);
    // No row, a NULL or any number but 1 counts as case-sensitive.
    const bool answer = reader->Read() && reader->operator()(QStringLiteral("ci")).toInt() == 1;
    reader->Dispose();
    return answer;
}

} // namespace

AlarmColumns alarmColumnsOf(data::TrDAL& dal, const data::SqlDialect& dialect) {
    AlarmColumns columns;
    const QString sql =
        dialect.columnFactsQuery({QStringLiteral("tblCaseAct"), QStringLiteral("tblCaseActInvites")});
    if (sql.isEmpty()) {
        return columns;
    }
    try {
        // One user-name column to look up. seen stays false when the catalog returned no row for
        // it, which later forces the case-sensitive answer.
        struct NameColumn {
            QString table, column;
            QString schema = {};
            QString collation = {};
            bool seen = false;
        };
        NameColumn names[] = {{QStringLiteral("tblCaseAct"), QStringLiteral("Lsender")},
                              {QStringLiteral("tblCaseAct"), QStringLiteral("LReciver")},
                              {QStringLiteral("tblCaseActInvites"), QStringLiteral("Oname")}};
        auto reader = dal.ExecuteReader(sql);
        while (reader->Read()) {
            const QVariant table = reader->operator()(QStringLiteral("tbl"));
            const QVariant column = reader->operator()(QStringLiteral("col"));
            const bool boolean = named(reader->operator()(QStringLiteral("kind")), QStringLiteral("boolean"));
            if (named(table, QStringLiteral("tblCaseAct")) && named(column, QStringLiteral("ActAlarm"))) {
                columns.alarm = boolean ? data::TruthColumn::Boolean : data::TruthColumn::Integer;
            } else if (named(table, QStringLiteral("tblCaseAct")) &&
                       named(column, QStringLiteral("ActDoneFlag"))) {
                columns.done = boolean ? data::TruthColumn::Boolean : data::TruthColumn::Integer;
            }
            for (NameColumn& name : names) {
                if (named(table, name.table) && named(column, name.column)) {
                    name.schema = reader->operator()(QStringLiteral("cschema")).toString();
                    name.collation = reader->operator()(QStringLiteral("cname")).toString();
                    name.seen = true;
                }
            }
        }
        // The reader is finished before ignoresCase opens its own on the same connection.
        reader->Dispose();
        // The three columns usually share one collation: it is asked about once.
        QHash<QString, bool> asked;
        columns.namesIgnoreCase = true;
        for (const NameColumn& name : names) {
            const QString key = name.schema + QLatin1Char('.') + name.collation;
            if (!asked.contains(key)) {
                // With one collation shared by all three columns, the first pass through the loop
                // asks and the other two reuse the stored answer. A column not seen has the key
                // "." and stores false without a query.
                asked.insert(key, name.seen && ignoresCase(dal, dialect, name.schema, name.collation));
            }
            // A single case-sensitive or missing column makes the whole answer false.
            columns.namesIgnoreCase = columns.namesIgnoreCase && name.seen && asked.value(key);
        }
    } catch (const Error&) {
        // Drops the truth kinds already read as well, so the caller gets either a full answer or
        // the defaults, not a mixture.
        return {};
    }
    return columns;
}

} // namespace nuvro::alarms
