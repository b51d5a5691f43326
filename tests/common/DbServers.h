#pragma once

// Real database servers for tests: PostgreSQL or MariaDB from Debian (15 or 10.11 on Debian 12, 17
// or 11.8 on Debian 13), on 127.0.0.1 on a free port, with TLS from a test CA, in a temporary
// folder of their own, so test programs can run in parallel. Started by tools/dbservers/dbservers.py and
// stopped when the object goes away (or, should the test program crash, by a watchdog). A server that is not
// installed is a failure with the packages to install, never a skipped test.
//
//     DbServer& server = DbServer::shared(DbKind::PostgreSQL);
//     const QString db = server.createDatabase();            // the office schema, server types
//     ini.write(server.iniSection(db).toUtf8());             // [Database] Driver=postgresql ...
//
// Logins: appUser() has only the grants the program needs (read the alarm and account tables,
// update the answer columns of tblCaseAct, insert into and update tblCaseActEmails, and the
// program's own table when the database has it); ownerUser() may also create tables; adminUser()
// may do anything. Qt SQL needs a QCoreApplication in the test program for its drivers.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>
#include <QVariant>
#include <map>
#include <memory>
#include <stdexcept>

namespace nuvro::testing {

enum class DbKind { PostgreSQL, MariaDB };

// How the office made its columns.
struct OfficeSchemaOptions {
    bool integerTruth = false; // truth columns: boolean (false) or integer, 1/0 or -1/0 (true)
    bool textDates = false;    // ActAlarmDate/ActAlarmTime: date and time (false) or text (true)
    bool ownTable = false;     // the program's table of stored server messages already made
    bool empty = false;        // no tables at all
};

class DbServer {
public:
    // durable: every commit reaches the disk (benchmarks); tests run without.
    explicit DbServer(DbKind kind, bool durable = false) : m_kind(kind) {
        if (!m_dir.isValid())
            throw std::runtime_error("no temporary folder for the database server");
        if (!QSqlDatabase::isDriverAvailable(qtDriver()))
            throw std::runtime_error("Qt's " + qtDriver().toStdString() + " driver is not installed here (" +
                                     (kind == DbKind::PostgreSQL ? "libqt6sql6-psql" : "libqt6sql6-mysql") +
                                     "); install the packages of tools/deps/dbservers.txt");
        QStringList args{QStringLiteral("start"), m_dir.path(), kindName(), QStringLiteral("--owner-pid"),
                         QString::number(QCoreApplication::applicationPid())};
        if (durable)
            args.append(QStringLiteral("--durable"));
        run(args, 300000);
        QFile env(m_dir.filePath(QStringLiteral("server.env")));
        if (!env.open(QIODevice::ReadOnly))
            throw std::runtime_error("the database server wrote no server.env");
        for (const QByteArray& line : env.readAll().split('\n')) {
            const qsizetype eq = line.indexOf('=');
            if (eq > 0)
                m_env.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
        }
    }

    ~DbServer() {
        for (const QString& name : m_connections) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
        try {
            run({QStringLiteral("stop"), m_dir.path()});
        } catch (...) {
        }
    }

    DbServer(const DbServer&) = delete;
    DbServer& operator=(const DbServer&) = delete;

    // One server of each kind for the whole test program, started on first use and stopped
    // with the application object (Qt SQL cannot close connections after it is gone).
    static DbServer& shared(DbKind kind) {
        auto& server = sharedServers()[kind];
        if (!server) {
            if (sharedServers().size() == 1)
                qAddPostRoutine([] { sharedServers().clear(); });
            server = std::make_unique<DbServer>(kind);
        }
        return *server;
    }

    DbKind kind() const { return m_kind; }
    QString kindName() const {
        return m_kind == DbKind::PostgreSQL ? QStringLiteral("postgresql") : QStringLiteral("mariadb");
    }
    // The value of [Database] Driver= for the native driver.
    QString driver() const { return kindName(); }
    // Qt's own driver for it.
    QString qtDriver() const {
        return m_kind == DbKind::PostgreSQL ? QStringLiteral("QPSQL") : QStringLiteral("QMARIADB");
    }

    QString host() const { return value("HOST"); }
    quint16 port() const { return static_cast<quint16>(value("PORT").toUInt()); }
    QString caFile() const { return value("CA_FILE"); }            // signed the server's certificate
    QString otherCaFile() const { return value("OTHER_CA_FILE"); } // same name, another key
    QString folder() const { return m_dir.path(); }
    QString logFile() const { return value("LOG"); } // the server's own log
    QString serverLog() const {
        QFile f(logFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QString adminUser() const { return value("ADMIN_USER"); }
    QString appUser() const { return value("APP_USER"); }
    QString ownerUser() const { return value("OWNER_USER"); }
    // A file (mode 0600) whose first line is the user's password.
    QString passwordFile(const QString& user) const {
        for (const char* key : {"ADMIN", "APP", "OWNER"}) {
            if (value(QByteArray(key) + "_USER") == user)
                return value(QByteArray(key) + "_PASSWORD_FILE");
        }
        throw std::runtime_error("no such test login: " + user.toStdString());
    }
    QString password(const QString& user) const {
        QFile f(passwordFile(user));
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read the password of " + user.toStdString());
        return QString::fromUtf8(f.readLine()).trimmed();
    }

    // A new database of its own for a test, with the office schema; returns its name.
    // "office" itself (boolean truth, date and time columns) exists from the start.
    QString createDatabase(const OfficeSchemaOptions& options = {}) {
        const QString name = QStringLiteral("office_%1").arg(++m_databases);
        QStringList args{QStringLiteral("createdb"), m_dir.path(), name};
        if (options.integerTruth)
            args << QStringLiteral("--truth") << QStringLiteral("integer");
        if (options.textDates)
            args << QStringLiteral("--dates") << QStringLiteral("text");
        if (options.ownTable)
            args << QStringLiteral("--own-table");
        if (options.empty)
            args << QStringLiteral("--empty");
        run(args);
        return name;
    }

    // Runs SQL statements (a script, as an administrator runs a file) as the administrator.
    // Returns the rows, tab-separated, one a line.
    QString runScript(const QString& database, const QString& sql) const {
        return QString::fromUtf8(run({QStringLiteral("sql"), m_dir.path(), database}, 120000, sql.toUtf8()));
    }

    // A connection through Qt's native driver (TLS verified against the test CA); the administrator's
    // unless another login is named. Closed when the server object goes away.
    QSqlDatabase open(const QString& database, QString user = {}) {
        if (user.isEmpty())
            user = adminUser();
        const QString name = QStringLiteral("dbserver-") + QUuid::createUuid().toString(QUuid::Id128);
        QSqlDatabase db = QSqlDatabase::addDatabase(qtDriver(), name);
        db.setHostName(host());
        db.setPort(port());
        db.setDatabaseName(database);
        db.setUserName(user);
        db.setPassword(password(user));
        db.setConnectOptions(nativeOptions(true));
        m_connections.append(name);
        if (!db.open())
            throw std::runtime_error("cannot connect to the test database server: " +
                                     db.lastError().text().toStdString());
        return db;
    }

    // The rows of a query as the administrator, each column as text (NULL as a null QString).
    QList<QStringList> rows(const QString& database, const QString& sql, const QVariantList& binds = {}) {
        QSqlDatabase db = adminConnection(database);
        QSqlQuery q(db);
        if (!q.prepare(sql))
            throw std::runtime_error("bad test query: " + q.lastError().text().toStdString());
        for (const QVariant& v : binds)
            q.addBindValue(v);
        if (!q.exec())
            throw std::runtime_error("test query failed: " + q.lastError().text().toStdString());
        QList<QStringList> result;
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.record().count(); ++i)
                row.append(q.isNull(i) ? QString() : q.value(i).toString());
            result.append(row);
        }
        return result;
    }
    // A statement without rows, as the administrator.
    void exec(const QString& database, const QString& sql, const QVariantList& binds = {}) {
        rows(database, sql, binds);
    }
    // A statement the server will not prepare (ALTER TABLE in PostgreSQL), sent as it stands.
    void execUnprepared(const QString& database, const QString& sql) {
        QSqlQuery q(adminConnection(database));
        if (!q.exec(sql))
            throw std::runtime_error("test statement failed: " + q.lastError().text().toStdString());
    }

    // The connect options of Qt's native driver: TLS with the server's certificate checked
    // against caFile (the CA given, when not empty), or no TLS at all.
    QString nativeOptions(bool tls, const QString& ca = {}) const {
        const QString file = ca.isEmpty() ? caFile() : ca;
        if (!tls)
            return m_kind == DbKind::PostgreSQL ? QStringLiteral("sslmode=disable") : QString();
        return m_kind == DbKind::PostgreSQL ? QStringLiteral("sslmode=verify-full;sslrootcert=") + file
                                            : QStringLiteral("SSL_CA=") + file;
    }

    // The [Database] section the program reads for its native driver, with the password in a file.
    QString iniSection(const QString& database, QString user = {}, bool tls = true) const {
        if (user.isEmpty())
            user = appUser();
        QString ini = QStringLiteral("[Database]\nDriver=%1\nHost=%2\nPort=%3\nDatabase=%4\nUser=%5\n"
                                     "PasswordFile=%6\n")
                          .arg(driver(), host(), QString::number(port()), database, user, passwordFile(user));
        const QString options = nativeOptions(tls);
        if (!options.isEmpty())
            ini += QStringLiteral("Options=%1\n").arg(options);
        return ini;
    }

    // A DSN-less ODBC connection string ("PostgreSQL Unicode", "MariaDB Unicode"), TLS checked
    // against the test CA; with the password (Pwd=) only when asked.
    QString odbcConnectionString(const QString& database, QString user = {}, bool withPassword = true,
                                 bool tls = true) const {
        if (user.isEmpty())
            user = appUser();
        QString cs;
        if (m_kind == DbKind::PostgreSQL) {
            cs = QStringLiteral("Driver={PostgreSQL Unicode};Server=%1;Port=%2;Database=%3;Uid=%4;")
                     .arg(host(), QString::number(port()), database, user);
            // Debian's entry for the driver turns its per-connection log on; odbcEnvironment()
            // points unixODBC at entries without it, and the connection asks for none.
            cs += QStringLiteral("CommLog=0;Debug=0;");
            cs += tls ? QStringLiteral("SSLmode=verify-full;pqopt={sslrootcert=%1};").arg(caFile())
                      : QStringLiteral("SSLmode=disable;");
        } else {
            cs = QStringLiteral("Driver={MariaDB Unicode};Server=%1;Port=%2;Database=%3;Uid=%4;")
                     .arg(host(), QString::number(port()), database, user);
            if (tls)
                cs += QStringLiteral("SSLCA=%1;SSLVERIFY=1;").arg(caFile());
        }
        if (withPassword)
            cs += QStringLiteral("Pwd=%1;").arg(password(user)); // no ; { } in the test passwords
        // Qt's ODBC driver hands the string over with its terminating NUL counted in, which the
        // MariaDB driver reads as one more (broken) setting after a final separator.
        cs.chop(1);
        return cs;
    }
    // The environment a process (or this one) needs for those strings: the ODBC driver entries of
    // the test folder, the same drivers without their logs to /tmp.
    QStringList odbcEnvironment() const { return {QStringLiteral("ODBCSYSINI=") + value("ODBCSYSINI")}; }

    // The [Database] section for the ODBC connection string; Dialect left out.
    QString odbcIniSection(const QString& database, QString user = {}) const {
        return QStringLiteral("[Database]\nDriver=odbc\nDatabase=\"%1\"\n")
            .arg(odbcConnectionString(database, std::move(user)));
    }

    // The server dies at once (kill -9 of every process of it): connections break mid-statement.
    void kill() {
        dropAdminConnections();
        run({QStringLiteral("kill"), m_dir.path()});
    }
    // Starts it again on the same port with the same data (after kill(), or to restart it).
    void restart() {
        dropAdminConnections();
        run({QStringLiteral("restart"), m_dir.path()}, 180000);
    }
    // Stops it (restart() brings it back): a server that is not there.
    void stop() {
        dropAdminConnections();
        run({QStringLiteral("halt"), m_dir.path()});
    }

    // Another workstation's session holds a row lock (SELECT ... FOR UPDATE in an open transaction)
    // until this object goes away.
    class RowLock {
    public:
        RowLock(const RowLock&) = delete;
        RowLock& operator=(const RowLock&) = delete;
        ~RowLock() {
            {
                QSqlDatabase db = QSqlDatabase::database(m_name, false);
                db.rollback();
                db.close();
            }
            QSqlDatabase::removeDatabase(m_name);
        }

    private:
        friend class DbServer;
        RowLock(DbServer& server, const QString& database, const QString& table, const QString& where)
            : m_name(QStringLiteral("dbserver-lock-") + QUuid::createUuid().toString(QUuid::Id128)) {
            QSqlDatabase db = QSqlDatabase::addDatabase(server.qtDriver(), m_name);
            db.setHostName(server.host());
            db.setPort(server.port());
            db.setDatabaseName(database);
            db.setUserName(server.adminUser());
            db.setPassword(server.password(server.adminUser()));
            db.setConnectOptions(server.nativeOptions(true));
            if (!db.open() || !db.transaction())
                throw std::runtime_error("the lock's session did not start: " +
                                         db.lastError().text().toStdString());
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("SELECT * FROM %1 WHERE %2 FOR UPDATE").arg(table, where)) ||
                !q.next())
                throw std::runtime_error("no row locked: " + q.lastError().text().toStdString());
        }
        QString m_name;
    };
    std::unique_ptr<RowLock> lockRow(const QString& database, const QString& table, const QString& where) {
        return std::unique_ptr<RowLock>(new RowLock(*this, database, table, where));
    }

private:
    static std::map<DbKind, std::unique_ptr<DbServer>>& sharedServers() {
        static std::map<DbKind, std::unique_ptr<DbServer>> servers;
        return servers;
    }

    QString value(const QByteArray& key) const { return m_env.value(QString::fromLatin1(key)); }
    QString value(const char* key) const { return value(QByteArray(key)); }

    QSqlDatabase adminConnection(const QString& database) {
        auto found = m_admin.find(database);
        if (found != m_admin.end() && QSqlDatabase::database(*found, false).isOpen())
            return QSqlDatabase::database(*found, false);
        QSqlDatabase db = open(database);
        m_admin.insert(database, db.connectionName());
        return db;
    }

    // Connections made before the server went away are broken; new ones are made on next use.
    void dropAdminConnections() {
        for (const QString& name : std::as_const(m_admin)) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
            m_connections.removeAll(name);
        }
        m_admin.clear();
    }

    static QString script() {
        const QByteArray source = qgetenv("NUVRO_SOURCE_DIR");
        if (source.isEmpty())
            throw std::runtime_error("NUVRO_SOURCE_DIR is not set");
        return QFile::decodeName(source) + QStringLiteral("/tools/dbservers/dbservers.py");
    }

    QByteArray run(const QStringList& args, int timeoutMs = 60000, const QByteArray& input = {}) const {
        QProcess p;
        p.setProcessChannelMode(QProcess::SeparateChannels);
        // The server outlives this call; its output goes to files, never into our pipe.
        p.start(QStringLiteral("/usr/bin/python3"), QStringList{script()} + args);
        if (!p.waitForStarted(10000))
            throw std::runtime_error("cannot run /usr/bin/python3 for the database server");
        p.write(input);
        p.closeWriteChannel();
        if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            p.kill();
            p.waitForFinished(3000);
            throw std::runtime_error("dbservers.py " + args.first().toStdString() +
                                     " failed: " + p.readAllStandardError().toStdString());
        }
        return p.readAllStandardOutput();
    }

    DbKind m_kind;
    QTemporaryDir m_dir;
    QMap<QString, QString> m_env;
    QStringList m_connections;
    QMap<QString, QString> m_admin;
    int m_databases = 0;
};

} // namespace nuvro::testing
