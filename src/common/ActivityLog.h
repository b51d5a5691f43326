#pragma once

#include <QString>

namespace nuvro {

// The error number of a log that cannot be opened or written (the classic path/file access error).
inline constexpr qint32 kLogAccessError = 75;

// The activity log: AlertLog.txt in programDir (empty: the running program's folder), or in the user's
// state folder when that folder cannot be written.
QString activityLogPath(const QString& programDir = {});

// Appends text and CR LF as one whole line in Windows-1255, even while other runs append.
// Throws nuvro::Error (kLogAccessError) when the log cannot be opened or written.
void WriteLog(const QString& text, const QString& programDir = {});

} // namespace nuvro
