#include "platform/dataaccess/NuvroJumper.h"

#include "platform/dataaccess/AdoErrors.h"
#include "platform/dataaccess/Connection.h"
#include "platform/dataaccess/ExecPrepared.h"
#include "platform/dataaccess/HostCommand.h"
#include "platform/dataaccess/PreparedText.h"
#include "platform/dataaccess/RecordsetImpl.h"
#include "platform/dataaccess/SingleTable.h"
#include "platform/error/Error.h"

#include <QSqlError>
#include <QSqlIndex>
#include <QSqlQuery>

namespace nuvro::data {

struct NuvroJumper::Impl {
    QString programDir;
    Settings settings;
    std::shared_ptr<Connection> connection;
    bool connectError = true;
    QString connectErrorText = QStringLiteral("Init has not been called.");

    Connection& requireConnection() const {
        if (!connection) {
            throw Error(errnum::DatabaseError, kJumperSource,
                        connectErrorText.isEmpty() ? QStringLiteral("Not connected.") : connectErrorText);
        }
        return *connection;
    }
};

namespace {

QSqlQuery runStatement(Connection& connection, const Statement& statement) {
    QSqlQuery q(connection.db());
    q.setForwardOnly(true);
    if (statement.values.isEmpty()) {
        if (!q.exec(statement.sql)) {
            throw Error(errnum::DatabaseError, kJumperSource, q.lastError().text());
        }
        return q;
    }
    if (!q.prepare(preparedText(connection.db(), statement.sql))) {
        throw Error(errnum::DatabaseError, kJumperSource, q.lastError().text());
    }
    execBound(q, statement.values, kJumperSource);
    return q;
}

std::optional<EditTarget> editTargetOf(Connection& connection, const QString& sql) {
    const std::optional<QString> table = singleTableOf(sql);
    if (!table) {
        return std::nullopt;
    }
    EditTarget target{*table, {}};
    const QString name = connection.sql().catalogName(*table);
    const QSqlIndex primary = connection.db().primaryIndex(name);
    for (int i = 0; i < primary.count(); ++i) {
        target.keyColumns << primary.fieldName(i);
    }
    const QString ask = connection.sql().primaryKeyQuery();
    if (target.keyColumns.isEmpty() && !ask.isEmpty()) {
        // Some ODBC drivers find no key through the catalog call: the server is asked itself.
        QSqlQuery q = runStatement(connection, Statement{ask, {name}});
        while (q.next()) {
            target.keyColumns << q.value(0).toString();
        }
    }
    return target;
}

} // namespace

NuvroJumper::NuvroJumper(QString programDir) : d(std::make_unique<Impl>()) {
    d->programDir = std::move(programDir);
}

NuvroJumper::~NuvroJumper() = default;

void NuvroJumper::Init(bool /*silent: the component never shows anything itself*/) {
    connect(Connection::Use::Work);
}

void NuvroJumper::InitForCheck() {
    connect(Connection::Use::Check);
}

void NuvroJumper::connect(Connection::Use use) {
    d->connection.reset();
    d->connectError = true;
    try {
        d->settings = Settings::load(d->programDir);
        d->connection = Connection::open(d->settings, use);
        d->settings.dialect = d->connection->dialect();
        d->settings.IsSQLDB = d->settings.dialect == Dialect::SQLServer;
        d->connectError = false;
        d->connectErrorText.clear();
    } catch (const Error& e) {
        d->connectErrorText = e.description();
    } catch (const std::exception& e) {
        d->connectErrorText = QString::fromLocal8Bit(e.what());
    }
}

bool NuvroJumper::SilentDataConnectError() const {
    return d->connectError;
}

QString NuvroJumper::ConnectErrorText() const {
    return d->connectErrorText;
}

const Settings& NuvroJumper::bSettings() const {
    return d->settings;
}

std::unique_ptr<Recordset> NuvroJumper::ExecuteNonQuery(const QString& sql) {
    return ExecuteNonQuery(Statement{sql, {}});
}

std::unique_ptr<Recordset> NuvroJumper::ExecuteForEdit(const QString& sql) {
    return ExecuteForEdit(Statement{sql, {}});
}

std::unique_ptr<Recordset> NuvroJumper::ExecuteNonQuery(const Statement& statement) {
    Connection& connection = d->requireConnection();
    QSqlQuery q = runStatement(connection, statement);
    if (!q.isSelect()) {
        return std::make_unique<Recordset>(Recordset::Impl::closed());
    }
    return std::make_unique<Recordset>(Recordset::Impl::fromQuery(d->connection, q, std::nullopt));
}

std::unique_ptr<Recordset> NuvroJumper::ExecuteForEdit(const Statement& statement) {
    Connection& connection = d->requireConnection();
    std::optional<EditTarget> target = editTargetOf(connection, statement.sql);
    QSqlQuery q = runStatement(connection, statement);
    if (!q.isSelect()) {
        return std::make_unique<Recordset>(Recordset::Impl::closed());
    }
    return std::make_unique<Recordset>(Recordset::Impl::fromQuery(d->connection, q, std::move(target)));
}

void NuvroJumper::OpenEvent(qint32 actId) {
    runHostCommand(d->settings.openEventCommand, actId);
}

std::unique_ptr<WriteBatch> NuvroJumper::BeginWriteBatch() {
    d->requireConnection();
    return std::make_unique<WriteBatch>(d->connection);
}

QSqlDatabase NuvroJumper::database() const {
    return d->connection ? d->connection->db() : QSqlDatabase();
}

} // namespace nuvro::data
