#pragma once

#include <QSqlDatabase>
#include <QStringList>

namespace nuvro::data {

// The office schema of the embedded database, as the office application keeps it.
// Dates are 'YYYY-MM-DD' text, times of day 'hh:nn:ss' text, truth values 1 and 0.
QStringList officeSchemaStatements();

// Creates the tables and indexes that are missing; throws nuvro::Error on failure.
void createOfficeSchema(QSqlDatabase& db);

} // namespace nuvro::data
