#pragma once

#include <QString>

namespace nuvro {

// The error number of a log that cannot be opened or written (the classic path/file access error).
inline constexpr qint32 kLogAccessError = 75;

// The activity log beside the program: AlertLog.txt in programDir (empty: the running program's folder).
QString activityLogPath(const QString& programDir = {});

// Appends text and CR LF as one whole line in Windows-1255, even while other runs append.
// Throws nuvro::Error (kLogAccessError) when the log cannot be opened or written.
void WriteLog(const QString& text, const QString& programDir = {});

} // namespace nuvro
