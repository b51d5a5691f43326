#pragma once

#include "platform/dataaccess/Connection.h"

#include <QSqlQuery>
#include <QVariant>
#include <functional>

namespace nuvro::data {

// Runs a prepared INSERT (values already bound) and returns the key the database assigned,
// or an invalid QVariant when it cannot tell. QSQLITE reports the key itself; through ODBC
// the database is asked in its own dialect on the same connection. Throws nuvro::Error when
// the INSERT is rejected. statement gives the prepared statement for a text, so that a caller
// inserting many rows prepares each text once. keyColumn names the key the database assigns
// (empty when unknown).
using PreparedStatements = std::function<QSqlQuery&(const QString& sql)>;
QVariant insertAndReadKey(Connection& connection, const PreparedStatements& statement,
                          const QString& insertSql, const QVariantList& values,
                          const QString& keyColumn = {});

} // namespace nuvro::data
