#include "platform/dataaccess/TrDAL.h"

#include "platform/dataaccess/AdoErrors.h"
#include "platform/dataaccess/Connection.h"
#include "platform/dataaccess/ExecPrepared.h"
#include "platform/dataaccess/PreparedText.h"
#include "platform/error/Error.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace nuvro::data {

namespace {

class QueryReader : public DataReader {
public:
    QueryReader(std::shared_ptr<Connection> connection, std::unique_ptr<QSqlQuery> query)
        : m_connection(std::move(connection)), m_query(std::move(query)) {}

    bool Read() override {
        if (!m_query) {
            throw Error(adoerr::ObjectClosed, kReaderSource, QStringLiteral("The reader has been disposed."));
        }
        m_onRow = m_query->next();
        if (!m_onRow && m_query->lastError().isValid()) {
            throw Error(errnum::DatabaseError, kReaderSource, m_query->lastError().text());
        }
        return m_onRow;
    }

    QVariant operator()(const QString& column) const override {
        if (!m_query || !m_onRow) {
            throw Error(adoerr::NoCurrentRecord, kReaderSource,
                        QStringLiteral("The reader stands on no row."));
        }
        const int i = m_query->record().indexOf(column);
        if (i < 0) {
            throw Error(adoerr::ItemNotFound, kReaderSource,
                        QStringLiteral("No column named %1.").arg(column));
        }
        const QVariant v = m_query->value(i);
        return v.isNull() ? QVariant() : v;
    }

    void Dispose() override {
        m_query.reset(); // every query goes before its connection may close
        m_onRow = false;
        m_connection.reset();
    }

    ~QueryReader() override { Dispose(); }

private:
    std::shared_ptr<Connection> m_connection;
    std::unique_ptr<QSqlQuery> m_query;
    bool m_onRow = false;
};

} // namespace

struct TrDAL::Impl {
    QString programDir;
    std::shared_ptr<Connection> connection;
};

TrDAL::TrDAL(QString programDir) : d(std::make_unique<Impl>()) {
    d->programDir = std::move(programDir);
}

TrDAL::~TrDAL() = default;

void TrDAL::ConnectionOpen(std::optional<QString> connection, std::optional<QString> provider,
                           qint16 /*mode*/) {
    Settings settings = Settings::load(d->programDir);
    if (connection && !connection->isEmpty()) {
        // An explicit connection: an ODBC connection string, or a SQLite file for provider "sqlite".
        const bool sqlite = provider && provider->compare(QLatin1String("sqlite"), Qt::CaseInsensitive) == 0;
        settings.driver = sqlite ? QStringLiteral("sqlite") : QStringLiteral("odbc");
        settings.database = *connection;
    }
    d->connection = Connection::open(settings);
}

std::unique_ptr<DataReader> TrDAL::ExecuteReader(const QString& sql, std::optional<QVariant> parameters,
                                                 bool /*readOnly*/) {
    if (!d->connection) {
        throw Error(adoerr::ObjectClosed, kReaderSource, QStringLiteral("No connection is open."));
    }
    auto query = std::make_unique<QSqlQuery>(d->connection->db());
    query->setForwardOnly(true);
    const QVariantList values = parameters ? parameters->toList() : QVariantList();
    if (values.isEmpty()) {
        if (!query->exec(sql)) {
            throw Error(errnum::DatabaseError, kReaderSource, query->lastError().text());
        }
    } else {
        if (!query->prepare(preparedText(d->connection->db(), sql))) {
            throw Error(errnum::DatabaseError, kReaderSource, query->lastError().text());
        }
        execBound(*query, values, kReaderSource);
    }
    return std::make_unique<QueryReader>(d->connection, std::move(query));
}

Dialect TrDAL::dialect() const {
    return d->connection ? d->connection->dialect() : Settings::load(d->programDir).dialect;
}

void TrDAL::Dispose() {
    d->connection.reset();
}

} // namespace nuvro::data
