#pragma once

#include "platform/dataaccess/Dialect.h"

#include <QString>
#include <QStringList>

namespace nuvro::data {

// bSettings: what the component knows about the office, read from OrvNuvroJumper.ini (see
// findIniFile); without a file, the embedded default.
struct Settings {
    QString DirAppPath;   // the office application's folder
    QString DirShared;    // the office's shared folder; always ends with a separator
    bool IsSQLDB = false; // true only for the SQL Server dialect
    Dialect dialect = Dialect::SQLite;
    // False when the file leaves Dialect out for Driver=odbc: the server's own name decides.
    bool dialectGiven = true;

    // The component's own, not part of bSettings as callers know it.
    QString driver = QStringLiteral("sqlite"); // "sqlite", "odbc", "postgresql" or "mariadb"
    QString database; // sqlite: absolute file path; odbc: connection string; servers: the database's name
    QString host;     // postgresql, mariadb: the server
    int port = 0;     // 0: the driver's default
    QString user;
    QString password;                    // never shown: not in a log, an error text or a command line
    QString connectOptions;              // the driver's own connect options (TLS and the like)
    int lockTimeoutSeconds = 10;         // the longest wait for a row another workstation holds
    QString openEventCommand;            // program and arguments run by OpenEvent; no shell
    QString mailCAFile;                  // extra trusted CA certificates (PEM) for mail servers
    QStringList mailAllowPlainLogin;     // incoming hosts that may take a clear-text login
    int mailTimeoutSeconds = 60;         // a mail server silent this long is given up
    qint64 mailMinBytesPerSecond = 1024; // the least average rate of a mail session after that
    QString iniPath;                     // the settings file read; empty for the embedded default

    // Reads the settings for a program in programDir. Throws nuvro::Error when a named
    // settings file exists but cannot be read or holds an unknown driver or dialect, or when its
    // password file cannot be read or may be read by others than its owner.
    static Settings load(const QString& programDir);

    // The folder given, or the running program's folder when it is empty.
    static QString programFolder(const QString& given);

    // The settings file: the one ORV_NUVRO_JUMPER_INI names, else the first OrvNuvroJumper.ini in
    // the program folder, $XDG_CONFIG_HOME/NuvroAlerts, /etc/NuvroAlerts; empty when there is none.
    static QString findIniFile(const QString& programPath);
};

} // namespace nuvro::data
