#include "platform/dataaccess/NewKey.h"

#include "platform/dataaccess/AdoErrors.h"
#include "platform/dataaccess/ExecPrepared.h"
#include "platform/error/Error.h"

#include <QSqlError>

namespace nuvro::data {

namespace {

QVariant firstValue(QSqlQuery& q) {
    QVariant value;
    if (q.isSelect() && q.next() && !q.value(0).isNull()) {
        value = q.value(0);
    }
    q.finish(); // a kept statement must not hold its read open
    return value;
}

} // namespace

QVariant insertAndReadKey(Connection& connection, const PreparedStatements& statement,
                          const QString& insertSql, const QVariantList& values, const QString& keyColumn) {
    auto run = [&](const QString& sql, const QVariantList& bound) -> QSqlQuery& {
        QSqlQuery& q = statement(sql);
        execBound(q, bound, kRecordsetSource);
        return q;
    };
    if (connection.driverReportsNewKey()) {
        return run(insertSql, values).lastInsertId();
    }
    const SqlDialect& dialect = connection.sql();
    if (const QString both = dialect.insertAnsweringKey(insertSql, keyColumn); !both.isEmpty()) {
        return firstValue(run(both, values));
    }
    run(insertSql, values);
    const QString ask = dialect.keyAfterInsert();
    return ask.isEmpty() ? QVariant() : firstValue(run(ask, {}));
}

} // namespace nuvro::data
