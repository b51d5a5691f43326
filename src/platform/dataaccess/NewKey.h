#pragma once

#include "platform/dataaccess/Connection.h"

#include <QSqlQuery>
#include <QVariant>

namespace nuvro::data {

// Runs a prepared INSERT (values already bound) and returns the key the database assigned,
// or an invalid QVariant when it cannot tell. QSQLITE reports the key itself; through ODBC
// the database is asked in its own dialect on the same connection. Throws nuvro::Error when
// the INSERT is rejected.
QVariant insertAndReadKey(Connection& connection, const QString& insertSql, const QVariantList& values);

} // namespace nuvro::data
