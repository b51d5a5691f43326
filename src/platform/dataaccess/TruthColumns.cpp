/*
 * Runs the dialect's type query for a column and answers Boolean only when the first value
 * returned reads boolean in any letter case; an empty query text, a failed query or no row gives
 * Integer.
 */
#include "platform/dataaccess/TruthColumns.h"

#include <QSqlQuery>

namespace nuvro::data {

TruthColumn truthColumnOf(const QSqlDatabase& db, const SqlDialect& dialect, const QString& table,
                          const QString& column) {
    const QString sql = dialect.columnTypeQuery(table, column);
    if (sql.isEmpty()) {
        return TruthColumn::Integer;
    }
    QSqlQuery q(db);
    if (q.exec(sql) && q.next() &&
        q.value(0).toString().compare(QLatin1String("boolean"), Qt::CaseInsensitive) == 0) {
        return TruthColumn::Boolean;
    }
    return TruthColumn::Integer;
}

} // namespace nuvro::data
