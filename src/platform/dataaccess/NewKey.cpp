#include "platform/dataaccess/NewKey.h"

#include "platform/dataaccess/AdoErrors.h"
#include "platform/dataaccess/ExecPrepared.h"
#include "platform/error/Error.h"

#include <QSqlError>

namespace nuvro::data {

namespace {

// The key, and the other columns the statement answered after it.
InsertAnswer answered(QSqlQuery& q, qsizetype alsoRead) {
    InsertAnswer answer;
    if (q.isSelect() && q.next()) {
        if (!q.value(0).isNull()) {
            answer.key = q.value(0);
        }
        if (alsoRead > 0) {
            QVariantList values;
            for (int i = 1; i <= alsoRead; ++i) {
                values << (q.value(i).isNull() ? QVariant() : q.value(i));
            }
            answer.alsoRead = values;
        }
    }
    q.finish(); // a kept statement must not hold its read open
    return answer;
}

} // namespace

InsertAnswer insertAndReadKey(Connection& connection, const PreparedStatements& statement,
                              const QString& insertSql, const QVariantList& values, const QString& keyColumn,
                              const QStringList& alsoRead) {
    auto run = [&](const QString& sql, const QVariantList& bound) -> QSqlQuery& {
        QSqlQuery& q = statement(sql);
        execBound(q, bound, kRecordsetSource);
        return q;
    };
    if (connection.driverReportsNewKey()) {
        return {run(insertSql, values).lastInsertId(), std::nullopt};
    }
    const SqlDialect& dialect = connection.sql();
    const QStringList others = dialect.insertAnswersColumns() ? alsoRead : QStringList();
    if (const QString both = dialect.insertAnsweringKey(insertSql, keyColumn, others); !both.isEmpty()) {
        return answered(run(both, values), others.size());
    }
    run(insertSql, values);
    const QString ask = dialect.keyAfterInsert();
    return ask.isEmpty() ? InsertAnswer{} : InsertAnswer{answered(run(ask, {}), 0).key, std::nullopt};
}

} // namespace nuvro::data
