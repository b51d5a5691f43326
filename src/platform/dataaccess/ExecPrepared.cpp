#include "platform/dataaccess/ExecPrepared.h"

#include "platform/dataaccess/PreparedText.h"
#include "platform/error/Error.h"

#include <QSqlError>

namespace nuvro::data {

QSqlQuery execPrepared(QSqlDatabase& db, const QString& sql, const QVariantList& values,
                       const QString& source) {
    QSqlQuery q(db);
    if (!q.prepare(preparedText(db, sql))) {
        throw Error(errnum::DatabaseError, source, q.lastError().text());
    }
    execBound(q, values, source);
    return q;
}

void bindValues(QSqlQuery& query, const QVariantList& values) {
    const QVariantList bound = boundValues(query.driver(), values);
    for (int i = 0; i < bound.size(); ++i) {
        query.bindValue(i, bound[i]);
    }
}

void execBound(QSqlQuery& query, const QVariantList& values, const QString& source) {
    bindValues(query, values);
    if (!query.exec()) {
        throw Error(errnum::DatabaseError, source, query.lastError().text());
    }
}

} // namespace nuvro::data
