#pragma once

#include "platform/dataaccess/Dialect.h"

#include <QSqlDatabase>
#include <QString>

namespace nuvro::data {

// How the office made a truth column: boolean where the server has such columns and the office
// chose them, whole numbers otherwise (and wherever the server cannot tell).
TruthColumn truthColumnOf(const QSqlDatabase& db, const SqlDialect& dialect, const QString& table,
                          const QString& column);

} // namespace nuvro::data
