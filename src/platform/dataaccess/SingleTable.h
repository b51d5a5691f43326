#pragma once

#include <QString>
#include <optional>

namespace nuvro::data {

// The table of a SELECT that reads plain rows of one table (no join, grouping, union,
// DISTINCT or aggregate), which is what an updatable recordset can write back to;
// nothing for any other statement. Bracketed, quoted and back-quoted names are unwrapped.
std::optional<QString> singleTableOf(const QString& select);

} // namespace nuvro::data
