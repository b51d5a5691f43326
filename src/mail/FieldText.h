#pragma once

#include "platform/dataaccess/Recordset.h"

#include <QString>

namespace nuvro::mail {

// A column of the current row as text; Null reads as empty text.
inline QString fieldText(data::Recordset& rs, const QString& column) {
    const QVariant value = rs.Fields(column).Value();
    return value.isNull() ? QString() : value.toString();
}

} // namespace nuvro::mail
