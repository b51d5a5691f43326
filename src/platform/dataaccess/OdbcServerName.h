#pragma once

#include <QSqlDatabase>
#include <QString>

namespace nuvro::data {

// The server's own name as the ODBC driver of an open QODBC connection reports it
// (SQL_DBMS_NAME: "PostgreSQL", "MariaDB", "Microsoft SQL Server", ...); empty when it cannot tell.
QString odbcServerName(const QSqlDatabase& db);

// The statement as it is prepared on db. Qt's ODBC driver passes the length of a bound text with
// its terminating NUL; MariaDB's ODBC driver stores that NUL as part of the text ('dana\0'), so a
// name compares unequal and every stored text carries it. Through that driver each ? mark is
// wrapped so that the server drops the NUL again (the program never stores a NUL of its own: see
// storedValue). The statement itself ends in a NUL there: Qt 6.5 and later pass its length without
// one, and the driver then reads past the end of its own copy of the text ("LIMIT 10" arrived as
// "10" and a stray character). Other connections get sql unchanged.
QString preparedText(const QSqlDatabase& db, const QString& sql);

} // namespace nuvro::data
