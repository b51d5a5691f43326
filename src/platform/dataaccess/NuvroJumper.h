#pragma once

#include "platform/dataaccess/Connection.h"
#include "platform/dataaccess/Recordset.h"
#include "platform/dataaccess/Settings.h"
#include "platform/dataaccess/Statement.h"
#include "platform/dataaccess/WriteBatch.h"

#include <QString>
#include <memory>

namespace nuvro::data {

// The office database component. Each user creates its own, calls Init(true), checks
// SilentDataConnectError and drops the object when done. Every object has a connection of its own.
class NuvroJumper {
public:
    // programDir: where the program and its settings file live; empty means the running program's folder.
    explicit NuvroJumper(QString programDir = {});
    ~NuvroJumper();
    NuvroJumper(const NuvroJumper&) = delete;
    NuvroJumper& operator=(const NuvroJumper&) = delete;

    // Reads the settings and connects; creates the embedded database with the office schema
    // when it is missing. Never throws: a failure sets SilentDataConnectError.
    void Init(bool silent);
    // Init for a caller that only proves the database can be reached and reads bSettings: an
    // embedded database that exists whole is opened read-only and not changed.
    void InitForCheck();
    bool SilentDataConnectError() const;
    // Why the connection failed (never contains a password); empty after a good Init.
    QString ConnectErrorText() const;

    // After a good Init, its dialect is the one the database speaks (through ODBC without a
    // Dialect, as the server names itself).
    const Settings& bSettings() const;

    // Runs a statement; given a SELECT, returns its rows (otherwise a closed recordset).
    std::unique_ptr<Recordset> ExecuteNonQuery(const QString& sql);
    // The same with values bound to the statement's ? marks.
    std::unique_ptr<Recordset> ExecuteNonQuery(const Statement& statement);
    // The rows of a one-table SELECT as an updatable recordset.
    std::unique_ptr<Recordset> ExecuteForEdit(const QString& sql);
    std::unique_ptr<Recordset> ExecuteForEdit(const Statement& statement);
    // Asks the office application to open this case action (Host/OpenEventCommand, no shell).
    void OpenEvent(qint32 actId);

    // The component's connection, for the reader object and tests.
    QSqlDatabase database() const;
    // Starts a batch of writes on this connection that becomes durable at once (see WriteBatch).
    std::unique_ptr<WriteBatch> BeginWriteBatch();

private:
    void connect(Connection::Use use);
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace nuvro::data
