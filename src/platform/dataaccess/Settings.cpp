#include "platform/dataaccess/Settings.h"

#include "platform/dataaccess/IniFile.h"
#include "platform/error/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace nuvro::data {

namespace {

const QString kSource = QStringLiteral("OrvNuvroJumper.Settings");
constexpr qint32 kInvalidSetting = 5; // "Invalid procedure call or argument"

QString absoluteIn(const QString& folder, const QString& path) {
    return QDir::cleanPath(QDir(folder).absoluteFilePath(path));
}

QString withTrailingSeparator(QString folder) {
    folder = QDir::toNativeSeparators(folder);
    if (!folder.endsWith(QDir::separator())) {
        folder += QDir::separator();
    }
    return folder;
}

Dialect parseDialect(const QString& text, const QString& iniPath) {
    if (text.isEmpty() || text.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0) {
        return Dialect::SQLite;
    }
    if (text.compare(QLatin1String("SQLServer"), Qt::CaseInsensitive) == 0) {
        return Dialect::SQLServer;
    }
    if (text.compare(QLatin1String("Access"), Qt::CaseInsensitive) == 0) {
        return Dialect::Access;
    }
    throw Error(
        kInvalidSetting, kSource,
        QStringLiteral("Unknown Dialect '%1' in %2 (use SQLite, SQLServer or Access).").arg(text, iniPath));
}

QString parseDriver(const QString& text, const QString& iniPath) {
    const QString driver = text.toLower();
    if (driver.isEmpty()) {
        return QStringLiteral("sqlite");
    }
    if (driver == QLatin1String("sqlite") || driver == QLatin1String("odbc")) {
        return driver;
    }
    throw Error(kInvalidSetting, kSource,
                QStringLiteral("Unknown Driver '%1' in %2 (use sqlite or odbc).").arg(text, iniPath));
}

} // namespace

QString Settings::programFolder(const QString& given) {
    if (!given.isEmpty()) {
        return QDir(given).absolutePath();
    }
    if (QCoreApplication::instance() != nullptr) {
        return QCoreApplication::applicationDirPath();
    }
    return QDir::currentPath();
}

Settings Settings::load(const QString& programDir) {
    const QString programPath = programFolder(programDir);
    const QString fromEnv = qEnvironmentVariable("ORV_NUVRO_JUMPER_INI");
    QString iniPath;
    if (!fromEnv.isEmpty()) {
        iniPath = QFileInfo(fromEnv).absoluteFilePath();
    } else if (const QString local = QDir(programPath).filePath(QStringLiteral("OrvNuvroJumper.ini"));
               QFileInfo::exists(local)) {
        iniPath = local;
    }

    const IniFile ini = iniPath.isEmpty() ? IniFile() : IniFile::read(iniPath);
    const QString iniFolder = iniPath.isEmpty() ? programPath : QFileInfo(iniPath).absolutePath();

    Settings s;
    s.iniPath = iniPath;
    s.driver = parseDriver(ini.value(QStringLiteral("Database"), QStringLiteral("Driver")), iniPath);
    s.dialect = parseDialect(ini.value(QStringLiteral("Database"), QStringLiteral("Dialect")), iniPath);
    s.IsSQLDB = s.dialect == Dialect::SQLServer;

    const QString database = ini.value(QStringLiteral("Database"), QStringLiteral("Database"));
    if (s.driver == QLatin1String("sqlite")) {
        s.database = absoluteIn(iniFolder, database.isEmpty() ? QStringLiteral("office.db") : database);
    } else if (database.isEmpty()) {
        throw Error(kInvalidSetting, kSource,
                    QStringLiteral("Driver=odbc needs a connection string in Database (%1).").arg(iniPath));
    } else {
        s.database = database;
    }

    const QString appPath = ini.value(QStringLiteral("Folders"), QStringLiteral("DirAppPath"));
    s.DirAppPath = QDir::toNativeSeparators(appPath.isEmpty() ? programPath : absoluteIn(iniFolder, appPath));
    const QString shared = ini.value(QStringLiteral("Folders"), QStringLiteral("DirShared"));
    s.DirShared =
        withTrailingSeparator(shared.isEmpty() ? QDir(programPath).filePath(QStringLiteral("shared"))
                                               : absoluteIn(iniFolder, shared));

    s.openEventCommand = ini.value(QStringLiteral("Host"), QStringLiteral("OpenEventCommand"));
    const QString caFile = ini.value(QStringLiteral("Mail"), QStringLiteral("CAFile"));
    s.mailCAFile = caFile.isEmpty() ? QString() : absoluteIn(iniFolder, caFile);
    return s;
}

} // namespace nuvro::data
