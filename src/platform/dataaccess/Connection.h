#pragma once

#include "platform/dataaccess/Settings.h"

#include <QSqlDatabase>
#include <QString>
#include <memory>
#include <thread>

namespace nuvro::data {

// One Qt SQL connection with a name of its own. The component object, its recordsets and
// readers share it; it is closed and removed when the last of them lets go.
class Connection {
public:
    // Work: the connection reads and writes. Check: it only proves that the database can be
    // reached; an SQLite file that exists with the whole schema is opened read-only.
    enum class Use { Work, Check };

    // Opens the office database the settings name; the embedded SQLite database is created
    // with the office schema when it is missing or empty. Throws nuvro::Error on failure,
    // with a text that never shows a password.
    static std::shared_ptr<Connection> open(const Settings& settings, Use use = Use::Work);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    QSqlDatabase db() const;
    // The dialect the database speaks: as the settings name it, or through ODBC without a Dialect,
    // as the server's own name says.
    Dialect dialect() const { return m_dialect; }
    const SqlDialect& sql() const { return SqlDialect::of(m_dialect); }
    // True when the Qt driver reports new keys itself (QSQLITE); QODBC cannot.
    bool driverReportsNewKey() const { return m_nativeSqlite; }

    // The embedded database copies its write-ahead journal back into the database file after a
    // commit once the journal is long. While held, commits skip that copy; when released, the copy
    // runs on a thread of its own with a connection of its own. Other databases ignore this.
    void holdCheckpoints(bool hold);

    // Before a batch of long texts (mail bodies): the server compresses them with its fastest
    // method, where it has one and its administrator chose none. Asked once per connection; a
    // server that cannot keeps its own.
    void preferFastCompression();

private:
    Connection(QString name, Dialect dialect, bool nativeSqlite, QString file = {})
        : m_name(std::move(name)), m_dialect(dialect), m_nativeSqlite(nativeSqlite), m_file(std::move(file)) {
    }
    QString m_name;
    Dialect m_dialect;
    bool m_nativeSqlite;
    QString m_file;       // the embedded database's file
    int m_busyMs = 10000; // the embedded database's wait for another writer
    bool m_held = false;
    bool m_compressionAsked = false;
    std::thread m_checkpoint;
};

// The connection text with the values of PWD= and Password= hidden, for error texts.
QString hidePasswords(QString text, const QString& connectionString);

} // namespace nuvro::data
