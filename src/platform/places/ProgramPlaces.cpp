#include "platform/places/ProgramPlaces.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <unistd.h>

namespace nuvro::places {

namespace {

const QString kProgramName = QStringLiteral("NuvroAlerts");

// An XDG base directory: the variable when it holds an absolute path, else the default under
// the home folder. Qt 6.4 knows no state location, so all three are read here alike.
QString xdgHome(const char* variable, const QString& underHome) {
    const QString set = qEnvironmentVariable(variable);
    if (!set.isEmpty() && QDir::isAbsolutePath(set)) {
        return QDir::cleanPath(set);
    }
    return QDir::cleanPath(QDir::homePath() + QLatin1Char('/') + underHome);
}

} // namespace

QString programFolder(const QString& given) {
    if (!given.isEmpty()) {
        return QDir(given).absolutePath();
    }
    if (QCoreApplication::instance() != nullptr) {
        return QCoreApplication::applicationDirPath();
    }
    // Before the application object exists (the command line is logged before the window system
    // starts): where Qt itself would look, the link to the running program's file.
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    return self.exists() ? QFileInfo(self.canonicalFilePath()).absolutePath() : QDir::currentPath();
}

bool canWrite(const QString& folder) {
    const QByteArray native = QFile::encodeName(folder);
    return ::faccessat(AT_FDCWD, native.constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

QString keptFolder(const QString& programFolder, Kept kind) {
    if (canWrite(programFolder)) {
        return programFolder;
    }
    const QString base = kind == Kept::State ? xdgHome("XDG_STATE_HOME", QStringLiteral(".local/state"))
                                             : xdgHome("XDG_DATA_HOME", QStringLiteral(".local/share"));
    return base + QLatin1Char('/') + kProgramName;
}

bool makeFolder(const QString& folder) {
    if (QDir(folder).exists()) {
        return true;
    }
    if (!QDir().mkpath(folder)) {
        return false;
    }
    return QFile::setPermissions(folder,
                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString userConfigFolder() {
    return xdgHome("XDG_CONFIG_HOME", QStringLiteral(".config")) + QLatin1Char('/') + kProgramName;
}

QString systemConfigFolder() {
    return QStringLiteral("/etc/") + kProgramName;
}

} // namespace nuvro::places
