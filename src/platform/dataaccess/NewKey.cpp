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
                          const QString& insertSql, const QVariantList& values) {
    auto run = [&](const QString& sql, const QVariantList& bound) -> QSqlQuery& {
        QSqlQuery& q = statement(sql);
        execBound(q, bound, kRecordsetSource);
        return q;
    };
    if (connection.driverReportsNewKey()) {
        return run(insertSql, values).lastInsertId();
    }
    switch (connection.dialect()) {
    case Dialect::SQLServer: {
        // SCOPE_IDENTITY only sees the INSERT of its own batch: a prepared statement runs in
        // a scope of its own, so the two go to the server together.
        return firstValue(
            run(QStringLiteral("SET NOCOUNT ON; %1; SELECT SCOPE_IDENTITY()").arg(insertSql), values));
    }
    case Dialect::Access: {
        run(insertSql, values);
        return firstValue(run(QStringLiteral("SELECT @@IDENTITY"), {}));
    }
    case Dialect::SQLite:
        break;
    }
    run(insertSql, values);
    return firstValue(run(QStringLiteral("SELECT last_insert_rowid()"), {}));
}

} // namespace nuvro::data
