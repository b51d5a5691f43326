#pragma once

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QString>
#include <QVariantList>

namespace nuvro::data {

// Workarounds for MariaDB's ODBC driver (Connector/ODBC 3.1). It measures a UTF-16 text by asking,
// for each unit, whether it starts a surrogate pair, and asks with the unit's low byte alone: a
// unit whose low byte is D8-DB (the Hebrew letters ט י ך כ among them) counts as two, and the
// driver reads as many units past the end of the text as it holds such units. What lies there
// arrives as stray characters, or the statement fails with "Memory allocation error" when it is
// no text at all. Other connections get everything unchanged.

// The statement as it is prepared on db. Through that driver:
// - a quoted text that holds such a unit is written as the hexadecimal of its UTF-8, so that the
//   driver has nothing to misread;
// - each ? mark takes its value with any NUL dropped (Qt 6.4 passed a bound text with its
//   terminating NUL; the program never stores a NUL of its own: see storedValue);
// - the statement ends in a NUL, as Qt 6.4 passed it, so that a read past its end stops there.
QString preparedText(const QSqlDatabase& db, const QString& sql);

// Once db is open: through MariaDB's ODBC driver, whether its session reads bound texts as UTF-8
// (as it does unless the office's DSN names another character set), kept with db's driver.
void settleTextBinding(QSqlDatabase& db);

// The values to bind to the ? marks of a statement: where settleTextBinding found UTF-8, each text
// goes as its UTF-8 bytes, which the driver passes on as they are, with nothing to misread.
QVariantList boundValues(const QSqlDriver* driver, const QVariantList& values);

} // namespace nuvro::data
