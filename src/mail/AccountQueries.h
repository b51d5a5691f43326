#pragma once

#include "platform/dataaccess/Settings.h"

#include <QString>

namespace nuvro::mail {

// The outgoing account of an office user: only accounts with an outgoing server; the first row is used.
QString sendAccountQuery(const QString& userName, data::Dialect dialect);

// Every account of an office user, in the database's order, whatever its mail columns hold.
QString downloadAccountQuery(const QString& userName, data::Dialect dialect);

// The empty, editable recordset that downloaded messages are added to.
QString messageTableQuery();

} // namespace nuvro::mail
