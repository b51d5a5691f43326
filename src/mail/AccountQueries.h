#pragma once

#include "platform/dataaccess/Dialect.h"
#include "platform/dataaccess/Statement.h"

#include <QString>

namespace nuvro::mail {

// The outgoing account of an office user: only accounts with an outgoing server; the first row is
// used. On a server the user name is a bound value; elsewhere a literal, as the office's texts have it.
data::Statement sendAccountQuery(const QString& userName, data::Dialect dialect);

// Every account of an office user, in the database's order, whatever its mail columns hold.
data::Statement downloadAccountQuery(const QString& userName, data::Dialect dialect);

// The empty, editable recordset that downloaded messages are added to.
QString messageTableQuery();

} // namespace nuvro::mail
