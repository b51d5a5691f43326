/*
 * Turns the INI file into a checked Settings value, or into the embedded SQLite defaults when no
 * file is found. Loading first settles the program folder, the file and the folder that relative
 * paths start from, then the driver, the dialect, the database and the remaining options. The
 * driver comes first because it decides which dialects and which database keys apply. Values that
 * fail the checks here throw an Error that names the file or path concerned, so a caller does not
 * get half-read settings.
 */
#include "platform/dataaccess/Settings.h"

#include "platform/dataaccess/IniFile.h"
#include "platform/error/Error.h"
#include "platform/places/ProgramPlaces.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace nuvro::data {

namespace {

const QString kSource = QStringLiteral("OrvNuvroJumper.Settings");
constexpr qint32 kInvalidSetting = 5; // "Invalid procedure call or argument"

// An absolute path keeps its place; a relative one starts from the folder. With folder
// /srv/office, "../data/office.db" becomes /srv/data/office.db.
QString absoluteIn(const QString& folder, const QString& path) {
    return QDir::cleanPath(QDir(folder).absoluteFilePath(path));
}

// The separators are converted first so that the end test sees the platform's own: on Windows
// "C:/office/" already ends correctly after conversion and gets no second one.
QString withTrailingSeparator(QString folder) {
    folder = QDir::toNativeSeparators(folder);
    if (!folder.endsWith(QDir::separator())) {
        folder += QDir::separator();
    }
    return folder;
}

// Empty text also gives SQLite, so a caller that must tell a missing entry from a chosen one has
// to look at the text itself, as load does.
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
    if (text.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0) {
        return Dialect::PostgreSQL;
    }
    if (text.compare(QLatin1String("MySQL"), Qt::CaseInsensitive) == 0 ||
        text.compare(QLatin1String("MariaDB"), Qt::CaseInsensitive) == 0) {
        return Dialect::MySQL;
    }
    throw Error(
        kInvalidSetting, kSource,
        QStringLiteral("Unknown Dialect '%1' in %2 (use SQLite, SQLServer, Access, PostgreSQL or MySQL).")
            .arg(text, iniPath));
}

// Expects the lower-case name that parseDriver returns.
bool isServerDriver(const QString& driver) {
    return driver == QLatin1String("postgresql") || driver == QLatin1String("mariadb");
}

QString parseDriver(const QString& text, const QString& iniPath) {
    // Lower-cased once here, so that later comparisons with the driver name can be exact: "ODBC"
    // is stored as "odbc".
    const QString driver = text.toLower();
    if (driver.isEmpty()) {
        return QStringLiteral("sqlite");
    }
    if (driver == QLatin1String("sqlite") || driver == QLatin1String("odbc") || isServerDriver(driver)) {
        return driver;
    }
    throw Error(kInvalidSetting, kSource,
                QStringLiteral("Unknown Driver '%1' in %2 (use sqlite, odbc, postgresql or mariadb).")
                    .arg(text, iniPath));
}

// The first line of a file only its owner may read.
QString readPasswordFile(const QString& path, const QString& iniPath) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Error(kInvalidSetting, kSource,
                    QStringLiteral("The password file %1 named in %2 cannot be read: %3")
                        .arg(path, iniPath, file.errorString()));
    }
#ifndef Q_OS_WIN
    // Mode 600 passes, while 640 and 604 are refused. Windows is left out because Qt does not
    // evaluate NTFS access lists by default.
    if (file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)) {
        throw Error(kInvalidSetting, kSource,
                    QStringLiteral("The password file %1 may be read by others than its owner; make it "
                                   "readable by its owner alone (chmod 600) and try again.")
                        .arg(path));
    }
#endif
    QByteArray line = file.readLine();
    // Only the line ending is cut, whether "\n" or "\r\n". Spaces stay, since they may belong to
    // the password.
    while (line.endsWith('\n') || line.endsWith('\r')) {
        line.chop(1);
    }
    return QString::fromUtf8(line);
}

// A whole number of at least 1; empty gives the default.
qint64 parsePositive(const QString& key, const QString& text, qint64 fallback, const QString& iniPath) {
    // The fallback is not checked against the range. Port relies on this: leaving it out gives 0,
    // while writing Port=0 is an error.
    if (text.isEmpty()) {
        return fallback;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // The upper limit also fits a 32-bit int, so the casts in load lose nothing.
    if (!ok || value < 1 || value > 1000000000) {
        throw Error(
            kInvalidSetting, kSource,
            QStringLiteral("%1 must be a whole number from 1 up, not '%2' (%3).").arg(key, text, iniPath));
    }
    return value;
}

} // namespace

QString Settings::programFolder(const QString& given) {
    return places::programFolder(given);
}

QString Settings::findIniFile(const QString& programPath) {
    const QString fromEnv = qEnvironmentVariable("ORV_NUVRO_JUMPER_INI");
    // The path is returned without checking that the file exists, so a mistyped name is not
    // silently replaced by a settings file from another folder.
    if (!fromEnv.isEmpty()) {
        return QFileInfo(fromEnv).absoluteFilePath();
    }
    // The first file found is used alone; entries from the later folders are not merged in.
    for (const QString& folder : {programPath, places::userConfigFolder(), places::systemConfigFolder()}) {
        const QString candidate = QDir(folder).filePath(QStringLiteral("OrvNuvroJumper.ini"));
        if (QFileInfo::exists(candidate)) {
            return candidate;
        }
    }
    return {};
}

Settings Settings::load(const QString& programDir) {
    const QString programPath = programFolder(programDir);
    const QString iniPath = findIniFile(programPath);
    const IniFile ini = iniPath.isEmpty() ? IniFile() : IniFile::read(iniPath);
    // The embedded database and the default shared folder live beside the program, or in the
    // user's data folder when the program's folder cannot be written.
    const QString keptPath = places::keptFolder(programPath, places::Kept::Data);
    // Relative paths in the file start from the file's own folder, not from the working directory.
    // Without a file the kept folder takes its place, so office.db is put there.
    const QString iniFolder = iniPath.isEmpty() ? keptPath : QFileInfo(iniPath).absolutePath();

    Settings s;
    s.iniPath = iniPath;
    s.driver = parseDriver(ini.value(QStringLiteral("Database"), QStringLiteral("Driver")), iniPath);
    const QString dialectText = ini.value(QStringLiteral("Database"), QStringLiteral("Dialect"));
    s.dialect = parseDialect(dialectText, iniPath);
    // False remains only for odbc without a Dialect entry. The dialect field then holds SQLite
    // merely because the text was empty, and must not be taken as the server's.
    s.dialectGiven = !dialectText.isEmpty() || s.driver == QLatin1String("sqlite");
    if (isServerDriver(s.driver)) {
        // A native driver speaks its own server's dialect.
        const Dialect own = s.driver == QLatin1String("postgresql") ? Dialect::PostgreSQL : Dialect::MySQL;
        // The test for empty text is needed because a missing entry was parsed as SQLite and would
        // look like a conflict. Driver=mariadb with Dialect=SQLServer throws; with Dialect=MySQL
        // it is accepted.
        if (!dialectText.isEmpty() && s.dialect != own) {
            throw Error(kInvalidSetting, kSource,
                        QStringLiteral("Driver=%1 speaks %2; leave Dialect out (%3).")
                            .arg(s.driver, SqlDialect::of(own).name(), iniPath));
        }
        s.dialect = own;
        s.dialectGiven = true;
    }
    // Follows the block above because a native driver may have replaced the dialect.
    s.IsSQLDB = s.dialect == Dialect::SQLServer;

    const QString database = ini.value(QStringLiteral("Database"), QStringLiteral("Database"));
    if (s.driver == QLatin1String("sqlite")) {
        // Only the sqlite value is a file path and is made absolute. A connection string or a
        // server's database name is kept as written.
        s.database = absoluteIn(iniFolder, database.isEmpty() ? QStringLiteral("office.db") : database);
    } else if (database.isEmpty()) {
        throw Error(
            kInvalidSetting, kSource,
            s.driver == QLatin1String("odbc")
                ? QStringLiteral("Driver=odbc needs a connection string in Database (%1).").arg(iniPath)
                : QStringLiteral("Driver=%1 needs the database's name in Database (%2).")
                      .arg(s.driver, iniPath));
    } else {
        s.database = database;
    }
    if (isServerDriver(s.driver)) {
        const auto db = [&](const char* key) {
            return ini.value(QStringLiteral("Database"), QLatin1String(key));
        };
        s.host = db("Host");
        const QString portKey = QStringLiteral("[Database] Port");
        s.port = static_cast<int>(parsePositive(portKey, db("Port"), 0, iniPath));
        s.user = db("User");
        s.connectOptions = db("Options");
        s.password = db("Password");
        const QString passwordFile = db("PasswordFile");
        // When both entries are present, the password file wins over Password.
        if (!passwordFile.isEmpty()) {
            s.password = readPasswordFile(absoluteIn(iniFolder, passwordFile), iniPath);
        }
    }
    const QString lockKey = QStringLiteral("LockTimeoutSeconds");
    // The field's initial value serves as the fallback, so the default is kept in one place, the
    // struct. The section is part of the key text so that an error message shows where to look.
    s.lockTimeoutSeconds = static_cast<int>(parsePositive(QStringLiteral("[Database] ") + lockKey,
                                                          ini.value(QStringLiteral("Database"), lockKey),
                                                          s.lockTimeoutSeconds, iniPath));

    const QString appPath = ini.value(QStringLiteral("Folders"), QStringLiteral("DirAppPath"));
    // Unlike DirShared, this folder gets no separator added at its end.
    s.DirAppPath = QDir::toNativeSeparators(appPath.isEmpty() ? programPath : absoluteIn(iniFolder, appPath));
    const QString shared = ini.value(QStringLiteral("Folders"), QStringLiteral("DirShared"));
    s.DirShared = withTrailingSeparator(shared.isEmpty() ? QDir(keptPath).filePath(QStringLiteral("shared"))
                                                         : absoluteIn(iniFolder, shared));
    // The kept folder is needed only if the database or the shared folder falls back to it. When a
    // settings file names DirShared, neither does, and no folder is made.
    if (keptPath != programPath && (iniPath.isEmpty() || shared.isEmpty())) {
        // A failure shows where the folder is used: the database cannot be created, mail not saved.
        places::makeFolder(keptPath);
    }

    s.openEventCommand = ini.value(QStringLiteral("Host"), QStringLiteral("OpenEventCommand"));
    const QString caFile = ini.value(QStringLiteral("Mail"), QStringLiteral("CAFile"));
    s.mailCAFile = caFile.isEmpty() ? QString() : absoluteIn(iniFolder, caFile);
    // Host names are separated by commas, with blanks around them dropped. "alpha, ,beta" gives
    // alpha and beta, and a missing entry gives an empty list.
    for (const QString& host :
         ini.value(QStringLiteral("Mail"), QStringLiteral("AllowPlainLogin")).split(u',')) {
        if (!host.trimmed().isEmpty()) {
            s.mailAllowPlainLogin.append(host.trimmed());
        }
    }
    const QString timeoutKey = QStringLiteral("TimeoutSeconds");
    s.mailTimeoutSeconds = static_cast<int>(parsePositive(QStringLiteral("[Mail] ") + timeoutKey,
                                                          ini.value(QStringLiteral("Mail"), timeoutKey),
                                                          s.mailTimeoutSeconds, iniPath));
    const QString rateKey = QStringLiteral("MinBytesPerSecond");
    s.mailMinBytesPerSecond =
        parsePositive(QStringLiteral("[Mail] ") + rateKey, ini.value(QStringLiteral("Mail"), rateKey),
                      s.mailMinBytesPerSecond, iniPath);
    return s;
}

} // namespace nuvro::data
