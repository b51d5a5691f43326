#include "platform/dataaccess/NewKey.h"

#include "platform/common/Error.h"
#include "platform/dataaccess/AdoErrors.h"
#include "platform/dataaccess/ExecPrepared.h"

#include <QSqlError>

namespace nuvro::data {

namespace {

QSqlQuery execPrepared(QSqlDatabase& db, const QString& sql, const QVariantList& values) {
    return data::execPrepared(db, sql, values, kRecordsetSource);
}

QVariant firstValue(QSqlQuery& q) {
    if (q.isSelect() && q.next() && !q.value(0).isNull()) {
        return q.value(0);
    }
    return {};
}

} // namespace

QVariant insertAndReadKey(Connection& connection, const QString& insertSql, const QVariantList& values) {
    QSqlDatabase db = connection.db();
    if (connection.driverReportsNewKey()) {
        QSqlQuery q = execPrepared(db, insertSql, values);
        return q.lastInsertId();
    }
    switch (connection.dialect()) {
    case Dialect::SQLServer: {
        // SCOPE_IDENTITY only sees the INSERT of its own batch: a prepared statement runs in
        // a scope of its own, so the two go to the server together.
        QSqlQuery q = execPrepared(
            db, QStringLiteral("SET NOCOUNT ON; %1; SELECT SCOPE_IDENTITY()").arg(insertSql), values);
        return firstValue(q);
    }
    case Dialect::Access: {
        execPrepared(db, insertSql, values);
        QSqlQuery q = execPrepared(db, QStringLiteral("SELECT @@IDENTITY"), {});
        return firstValue(q);
    }
    case Dialect::SQLite:
        break;
    }
    execPrepared(db, insertSql, values);
    QSqlQuery q = execPrepared(db, QStringLiteral("SELECT last_insert_rowid()"), {});
    return firstValue(q);
}

} // namespace nuvro::data
