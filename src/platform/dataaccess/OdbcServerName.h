#pragma once

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QString>

namespace nuvro::data {

// The server's own name as the ODBC driver of an open QODBC connection reports it
// (SQL_DBMS_NAME: "PostgreSQL", "MariaDB", "Microsoft SQL Server", ...); empty when it cannot tell.
QString odbcServerName(const QSqlDatabase& db);
QString odbcServerName(const QSqlDriver* driver);

} // namespace nuvro::data
