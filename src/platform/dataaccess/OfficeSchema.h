#pragma once

#include <QSqlDatabase>
#include <QStringList>

namespace nuvro::data {

// The office schema of the embedded database, as the office application keeps it.
// Dates are 'YYYY-MM-DD' text, times of day 'hh:nn:ss' text, truth values 1 and 0.
QStringList officeSchemaStatements();

// The names of the tables and indexes the schema creates.
QStringList officeSchemaObjectNames();

// Indexes that earlier versions of the program made and this one drops.
QStringList obsoleteOfficeIndexes();

// True when every table and index of the schema is there.
bool officeSchemaComplete(QSqlDatabase& db);

// Creates the tables and indexes that are missing and drops the obsolete indexes; throws
// nuvro::Error on failure.
void createOfficeSchema(QSqlDatabase& db);

} // namespace nuvro::data
