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

// A whole number of at least 1; empty gives the default.
qint64 parsePositive(const QString& key, const QString& text, qint64 fallback, const QString& iniPath) {
    if (text.isEmpty()) {
        return fallback;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < 1 || value > 1000000000) {
        throw Error(kInvalidSetting, kSource,
                    QStringLiteral("[Mail] %1 must be a whole number from 1 up, not '%2' (%3).")
                        .arg(key, text, iniPath));
    }
    return value;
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
    for (const QString& host :
         ini.value(QStringLiteral("Mail"), QStringLiteral("AllowPlainLogin")).split(u',')) {
        if (!host.trimmed().isEmpty()) {
            s.mailAllowPlainLogin.append(host.trimmed());
        }
    }
    const QString timeoutKey = QStringLiteral("TimeoutSeconds");
    s.mailTimeoutSeconds = static_cast<int>(parsePositive(
        timeoutKey, ini.value(QStringLiteral("Mail"), timeoutKey), s.mailTimeoutSeconds, iniPath));
    const QString rateKey = QStringLiteral("MinBytesPerSecond");
    s.mailMinBytesPerSecond =
        parsePositive(rateKey, ini.value(QStringLiteral("Mail"), rateKey), s.mailMinBytesPerSecond, iniPath);
    return s;
}

} // namespace nuvro::data
