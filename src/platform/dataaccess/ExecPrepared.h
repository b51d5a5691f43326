#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace nuvro::data {

// Prepares sql, binds values in order and runs it; a refusal throws nuvro::Error naming source.
QSqlQuery execPrepared(QSqlDatabase& db, const QString& sql, const QVariantList& values,
                       const QString& source);

// Binds values in order to an already prepared statement (as boundValues makes them).
void bindValues(QSqlQuery& query, const QVariantList& values);

// Binds values in order to an already prepared statement and runs it; a refusal throws
// nuvro::Error naming source.
void execBound(QSqlQuery& query, const QVariantList& values, const QString& source);

} // namespace nuvro::data
