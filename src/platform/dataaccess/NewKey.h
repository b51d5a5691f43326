#pragma once

#include "platform/dataaccess/Connection.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

namespace nuvro::data {

// What an insert answered: the key the database assigned (invalid when it cannot tell) and, where
// the dialect answers them with the insert, the values of the columns asked for, in their order.
struct InsertAnswer {
    QVariant key;
    std::optional<QVariantList> alsoRead;
};

// Runs a prepared INSERT (values already bound) and returns the key the database assigned.
// QSQLITE reports the key itself; through ODBC the database is asked in its own dialect on the
// same connection. Throws nuvro::Error when the INSERT is rejected. statement gives the prepared
// statement for a text, so that a caller inserting many rows prepares each text once. keyColumn
// names the key the database assigns (empty when unknown); alsoRead names columns to read back
// in the same statement where the dialect can.
using PreparedStatements = std::function<QSqlQuery&(const QString& sql)>;
InsertAnswer insertAndReadKey(Connection& connection, const PreparedStatements& statement,
                              const QString& insertSql, const QVariantList& values,
                              const QString& keyColumn = {}, const QStringList& alsoRead = {});

} // namespace nuvro::data
