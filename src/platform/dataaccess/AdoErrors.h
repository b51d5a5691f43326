#pragma once

#include "platform/error/Error.h"

#include <QString>

namespace nuvro::data {

// The numbers and sources the office's recordsets raise, as an error report shows them
// (ADO's facility codes, 0x800A0000 plus the code).
namespace adoerr {
inline constexpr qint32 fromCode(quint32 code) {
    return static_cast<qint32>(0x800A0000u | code);
}
inline constexpr qint32 NoCurrentRecord = fromCode(3021);
inline constexpr qint32 NotUpdatable = fromCode(3251);
inline constexpr qint32 ItemNotFound = fromCode(3265);
inline constexpr qint32 ObjectClosed = fromCode(3704);
inline constexpr qint32 RowNotFound = -2147217864; // the row to update is gone
} // namespace adoerr

inline const QString kRecordsetSource = QStringLiteral("ADODB.Recordset");
inline const QString kFieldSource = QStringLiteral("ADODB.Field");
inline const QString kJumperSource = QStringLiteral("OrvNuvroJumper.NuvroJumper");
inline const QString kReaderSource = QStringLiteral("OrvNuvroJumper.TrDAL");

} // namespace nuvro::data
