#include "platform/dataaccess/Connection.h"

#include "platform/dataaccess/AdoErrors.h"
#include "platform/dataaccess/OdbcServerName.h"
#include "platform/dataaccess/OfficeSchema.h"
#include "platform/dataaccess/PreparedText.h"
#include "platform/error/Error.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <utility>

namespace nuvro::data {

namespace {

QString uniqueConnectionName() {
    static std::atomic<quint64> counter{0};
    return QStringLiteral("nuvro-office-%1").arg(++counter);
}

[[noreturn]] void fail(const QString& text) {
    throw Error(errnum::DatabaseError, kJumperSource, text);
}

void execOrFail(QSqlDatabase& db, const QString& sql, const QString& what) {
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        fail(QStringLiteral("%1: %2").arg(what, q.lastError().text()));
    }
}

bool hasNoObjects(QSqlDatabase& db, const QString& path) {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")) || !q.next()) {
        fail(QStringLiteral("Cannot read the office database %1: %2").arg(path, q.lastError().text()));
    }
    return q.value(0).toLongLong() == 0;
}

// A new or empty file gets the schema in one write transaction, so a run that opens the
// file at the same time waits for the whole schema instead of seeing half of it. A database
// made before an index was added gets the index too; where it cannot be written, it is
// still served as it is.
void completeSchema(QSqlDatabase& db, const QString& path) {
    if (officeSchemaComplete(db)) {
        return;
    }
    const bool empty = hasNoObjects(db, path);
    try {
        execOrFail(db, QStringLiteral("BEGIN IMMEDIATE"),
                   QStringLiteral("Cannot create the office database %1").arg(path));
        try {
            createOfficeSchema(db);
        } catch (const Error& e) {
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            fail(QStringLiteral("Cannot create the office database %1: %2").arg(path, e.description()));
        }
        execOrFail(db, QStringLiteral("COMMIT"),
                   QStringLiteral("Cannot create the office database %1").arg(path));
    } catch (const Error&) {
        if (empty) {
            throw;
        }
    }
}

// Several runs use the office database at once; a writer waits this long for another
// ([Database] LockTimeoutSeconds).
QString busyTimeoutOption(int busyMs) {
    return QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyMs);
}

// A check of a database that exists reads and changes nothing: a read-only open and one look at
// the schema. False when the schema is lacking or the file cannot be read so; the full open
// then completes it or reports why.
bool openedForCheck(QSqlDatabase& db, const QString& path, int busyMs) {
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;") + busyTimeoutOption(busyMs));
    if (db.open() && officeSchemaComplete(db)) {
        return true;
    }
    db.close();
    return false;
}

void openSqliteFile(QSqlDatabase& db, const QString& path, Connection::Use use, int busyMs) {
    const QFileInfo file(path);
    if (!file.exists() && !file.dir().exists()) {
        fail(QStringLiteral("Cannot create the office database %1: its folder does not exist.").arg(path));
    }
    // An empty file has no journal mode of its own yet: it is made here like a missing one.
    const bool made = !file.exists() || file.size() == 0;
    if (!made && use == Connection::Use::Check && openedForCheck(db, path, busyMs)) {
        return;
    }
    db.setDatabaseName(path);
    db.setConnectOptions(busyTimeoutOption(busyMs));
    if (!db.open()) {
        fail(QStringLiteral("Cannot open the office database %1: %2").arg(path, db.lastError().text()));
    }
    // A database this program makes lets the readers and the one writer of concurrent runs work
    // side by side. One that exists belongs to the office and keeps its journal mode: the write-ahead
    // log is a lasting change to the file and does not work on network shares.
    if (made) {
        QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    }
    completeSchema(db, path);
}

QString qtDriverName(const QString& driver) {
    if (driver == QLatin1String("sqlite")) {
        return QStringLiteral("QSQLITE");
    }
    if (driver == QLatin1String("postgresql")) {
        return QStringLiteral("QPSQL");
    }
    if (driver == QLatin1String("mariadb")) {
        return QStringLiteral("QMARIADB");
    }
    return QStringLiteral("QODBC");
}

// What a workstation installs for each driver.
QString driverPackage(const QString& driver) {
    if (driver == QLatin1String("postgresql")) {
        return QStringLiteral("libqt6sql6-psql");
    }
    if (driver == QLatin1String("mariadb")) {
        return QStringLiteral("libqt6sql6-mysql");
    }
    return driver == QLatin1String("odbc") ? QStringLiteral("libqt6sql6-odbc")
                                           : QStringLiteral("libqt6sql6-sqlite");
}

QString withoutSecret(QString text, const QString& secret) {
    if (!secret.isEmpty()) {
        text.replace(secret, QStringLiteral("***"));
    }
    return text;
}

void openServer(QSqlDatabase& db, const Settings& settings) {
    db.setHostName(settings.host);
    if (settings.port > 0) {
        db.setPort(settings.port);
    }
    db.setDatabaseName(settings.database);
    db.setUserName(settings.user);
    db.setPassword(settings.password);
    db.setConnectOptions(settings.connectOptions);
    if (!db.open()) {
        fail(withoutSecret(QStringLiteral("Cannot connect to the office database %1 on %2 (%3): %4")
                               .arg(settings.database,
                                    settings.host.isEmpty() ? QStringLiteral("localhost") : settings.host,
                                    settings.driver, db.lastError().text().trimmed()),
                           settings.password));
    }
}

// Through ODBC without a Dialect, the server's own name decides.
Dialect dialectOf(const QSqlDatabase& db, const Settings& settings) {
    if (settings.dialectGiven) {
        return settings.dialect;
    }
    const QString server = odbcServerName(db);
    if (const std::optional<Dialect> d = SqlDialect::fromServerName(server)) {
        return *d;
    }
    fail(QStringLiteral("The ODBC driver names the server '%1', whose dialect is not known; set Dialect "
                        "(SQLite, SQLServer, Access, PostgreSQL or MySQL) in [Database].")
             .arg(server));
}

// A row that another workstation holds is waited for at most this long; then the statement fails.
void limitLockWait(QSqlDatabase& db, Dialect dialect, int seconds) {
    const QString sql = SqlDialect::of(dialect).lockTimeout(seconds);
    if (!sql.isEmpty()) {
        execOrFail(db, sql, QStringLiteral("Cannot set the lock timeout"));
    }
}

// The program's statements read a few rows each: what a server does for long queries only delays them.
void suitShortStatements(QSqlDatabase& db, Dialect dialect) {
    if (const QString sql = SqlDialect::of(dialect).shortStatements(); !sql.isEmpty()) {
        QSqlQuery(db).exec(sql); // a server that refuses keeps its own ways
    }
}

// Each statement sees the rows other workstations committed before it, on every server alike.
void readCommitted(QSqlDatabase& db, Dialect dialect) {
    const QString sql = SqlDialect::of(dialect).readCommitted();
    if (!sql.isEmpty()) {
        execOrFail(db, sql, QStringLiteral("Cannot set the transaction isolation"));
    }
}

} // namespace

QString hidePasswords(QString text, const QString& connectionString) {
    static const QRegularExpression secret(
        QStringLiteral(R"((?:^|;)\s*(?:PWD|Password)\s*=\s*(\{[^}]*\}|[^;]*))"),
        QRegularExpression::CaseInsensitiveOption);
    auto it = secret.globalMatch(connectionString);
    while (it.hasNext()) {
        const QString value = it.next().captured(1).trimmed();
        if (!value.isEmpty()) {
            text.replace(value, QStringLiteral("***"));
        }
    }
    return text;
}

std::shared_ptr<Connection> Connection::open(const Settings& settings, Use use) {
    const bool sqlite = settings.driver == QLatin1String("sqlite");
    const QString name = uniqueConnectionName();
    // The connection object exists only once the database is open; a failed open leaves no
    // registered name behind and nothing that a caller could use.
    try {
        QSqlDatabase db = QSqlDatabase::addDatabase(qtDriverName(settings.driver), name);
        if (!db.isValid()) {
            fail(QStringLiteral("The Qt SQL driver for %1 is not installed (package %2).")
                     .arg(settings.driver, driverPackage(settings.driver)));
        }
        if (sqlite) {
            const int busyMs = settings.lockTimeoutSeconds * 1000;
            openSqliteFile(db, settings.database, use, busyMs);
            std::shared_ptr<Connection> connection(
                new Connection(name, settings.dialect, true, settings.database));
            connection->m_busyMs = busyMs;
            return connection;
        }
        if (settings.driver == QLatin1String("odbc")) {
            // Qt hands the connection string over with its terminating NUL counted in; after a final
            // ';' MariaDB's driver reads that NUL as one more, broken, setting.
            QString connectionString = settings.database.trimmed();
            while (connectionString.endsWith(QLatin1Char(';'))) {
                connectionString.chop(1);
            }
            db.setDatabaseName(connectionString);
            if (!db.open()) {
                fail(hidePasswords(QStringLiteral("Cannot connect to the office database through ODBC: %1")
                                       .arg(db.lastError().text()),
                                   settings.database));
            }
        } else {
            openServer(db, settings);
        }
        const Dialect dialect = dialectOf(db, settings);
        limitLockWait(db, dialect, settings.lockTimeoutSeconds);
        suitShortStatements(db, dialect);
        readCommitted(db, dialect);
        settleTextBinding(db);
        return std::shared_ptr<Connection>(new Connection(name, dialect, false));
    } catch (...) {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        throw;
    }
}

void Connection::preferFastCompression() {
    if (std::exchange(m_compressionAsked, true)) {
        return;
    }
    if (const QString statement = sql().fastCompression(); !statement.isEmpty()) {
        QSqlQuery(db()).exec(statement);
    }
}

void Connection::holdCheckpoints(bool hold) {
    if (!m_nativeSqlite || hold == m_held) {
        return;
    }
    m_held = hold;
    QSqlDatabase database = db();
    // 1000 pages is SQLite's own default.
    QSqlQuery(database).exec(hold ? QStringLiteral("PRAGMA wal_autocheckpoint=0")
                                  : QStringLiteral("PRAGMA wal_autocheckpoint=1000"));
    if (hold) {
        return;
    }
    if (m_checkpoint.joinable()) {
        m_checkpoint.join();
    }
    m_checkpoint = std::thread([file = m_file, busyMs = m_busyMs] {
        const QString name = uniqueConnectionName();
        {
            QSqlDatabase own = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            own.setDatabaseName(file);
            own.setConnectOptions(busyTimeoutOption(busyMs));
            // Passive: it never waits for a reader or writer; what it cannot copy now is copied
            // by a later commit or when the last connection closes.
            if (own.open()) {
                QSqlQuery(own).exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
                own.close();
            }
        }
        QSqlDatabase::removeDatabase(name);
    });
}

Connection::~Connection() {
    if (m_checkpoint.joinable()) {
        m_checkpoint.join();
    }
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase Connection::db() const {
    return QSqlDatabase::database(m_name, false);
}

} // namespace nuvro::data
