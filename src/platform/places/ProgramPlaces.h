#pragma once

#include <QString>

namespace nuvro::places {

// Where the program finds its settings and keeps what it writes. A program folder that can be
// written keeps everything beside the program; an installed program's folder cannot be written
// by its users, so each user's own places under the XDG base directories stand in for it.

// The folder given, or the running program's folder when it is empty (also before the
// application object exists).
QString programFolder(const QString& given = {});

// True when this process may create files in folder (its effective user; a read-only mount
// counts as not writable).
bool canWrite(const QString& folder);

// The folder for what the program writes of this kind: programFolder itself when it can be
// written, else NuvroAlerts/ under $XDG_STATE_HOME (the activity log) or $XDG_DATA_HOME (the
// embedded database, the shared folder). The XDG folder is not created here.
enum class Kept { State, Data };
QString keptFolder(const QString& programFolder, Kept kind);

// Creates folder when missing, the last level private to its owner as the XDG rules ask.
// Returns false when it cannot.
bool makeFolder(const QString& folder);

// The settings file's places after the environment variable and the program folder.
QString userConfigFolder();   // $XDG_CONFIG_HOME/NuvroAlerts
QString systemConfigFolder(); // /etc/NuvroAlerts

} // namespace nuvro::places
