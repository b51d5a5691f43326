#include "platform/dataaccess/Recordset.h"

#include "platform/dataaccess/AdoErrors.h"
#include "platform/dataaccess/ExecPrepared.h"
#include "platform/dataaccess/NewKey.h"
#include "platform/dataaccess/PreparedText.h"
#include "platform/dataaccess/RecordsetImpl.h"
#include "platform/error/Error.h"

#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <utility>

namespace nuvro::data {

namespace {

// NULL reads as an invalid QVariant whatever the driver's column type.
QVariant normalized(const QVariant& v) {
    return v.isNull() ? QVariant() : v;
}

// Rows one statement of held updates writes at most.
constexpr size_t kRowsPerUpdate = 100;

[[noreturn]] void raise(qint32 number, const QString& source, const QString& text) {
    throw Error(number, source, text);
}

// An update that found fewer of its rows than it named.
[[noreturn]] void raiseRowNotFound() {
    raise(adoerr::RowNotFound, kRecordsetSource,
          QStringLiteral("Row cannot be located for updating. Some values may have been changed since it was "
                         "last read."));
}

QString quoted(const Connection& connection, const QString& name, QSqlDriver::IdentifierType type) {
    return connection.sql().identifier(name, connection.db().driver()->escapeIdentifier(name, type));
}

} // namespace

// ---- Impl ------------------------------------------------------------------------------------

std::unique_ptr<Recordset::Impl> Recordset::Impl::fromQuery(std::shared_ptr<Connection> connection,
                                                            QSqlQuery& query,
                                                            std::optional<EditTarget> edit) {
    auto impl = std::make_unique<Impl>();
    impl->connection = std::move(connection);
    impl->edit = std::move(edit);
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i) {
        impl->columns << record.fieldName(i);
        impl->booleanColumns.push_back(record.field(i).metaType().id() == QMetaType::Bool);
    }
    while (query.next()) {
        RecordsetRow row;
        row.values.reserve(static_cast<size_t>(record.count()));
        for (int i = 0; i < record.count(); ++i) {
            row.values.push_back(normalized(query.value(i)));
        }
        row.changed.assign(row.values.size(), false);
        if (impl->edit) {
            row.key = impl->keyFromValues(row);
        }
        impl->rows.push_back(std::move(row));
    }
    if (query.lastError().isValid()) {
        raise(errnum::DatabaseError, kRecordsetSource, query.lastError().text());
    }
    return impl;
}

std::unique_ptr<Recordset::Impl> Recordset::Impl::closed() {
    auto impl = std::make_unique<Impl>();
    impl->open = false;
    return impl;
}

void Recordset::Impl::requireOpen() const {
    if (!open) {
        raise(adoerr::ObjectClosed, kRecordsetSource,
              QStringLiteral("Operation is not allowed when the object is closed."));
    }
}

RecordsetRow& Recordset::Impl::currentRow() {
    requireOpen();
    if (position >= rows.size()) {
        raise(adoerr::NoCurrentRecord, kRecordsetSource,
              QStringLiteral("Either BOF or EOF is True, or the current record has been deleted. "
                             "Requested operation requires a current record."));
    }
    RecordsetRow& row = rows[position];
    if (!row.loaded) {
        load(row);
    }
    return row;
}

int Recordset::Impl::columnIndex(const QString& name) const {
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].compare(name, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    raise(adoerr::ItemNotFound, kFieldSource,
          QStringLiteral(
              "Item cannot be found in the collection corresponding to the requested name or ordinal "
              "(%1).")
              .arg(name));
}

std::vector<QVariant> Recordset::Impl::keyFromValues(const RecordsetRow& row) const {
    std::vector<QVariant> key;
    for (const QString& column : edit->keyColumns) {
        const auto it = std::find_if(columns.begin(), columns.end(), [&](const QString& c) {
            return c.compare(column, Qt::CaseInsensitive) == 0;
        });
        const auto i = it - columns.begin();
        if (it == columns.end() || row.values[static_cast<size_t>(i)].isNull()) {
            return {};
        }
        key.push_back(row.values[static_cast<size_t>(i)]);
    }
    return key;
}

void Recordset::Impl::saveCurrent() {
    RecordsetRow& row = currentRow();
    if (!edit) {
        raise(adoerr::NotUpdatable, kRecordsetSource,
              QStringLiteral("Current Recordset does not support updating."));
    }
    if (row.isNew) {
        insertRow(row);
    } else if (row.hasChanges()) {
        updateRow(row);
    }
    row.changed.assign(row.values.size(), false);
}

void Recordset::Impl::leaveCurrent() {
    if (!edit || position >= rows.size()) {
        return;
    }
    RecordsetRow& row = rows[position];
    if (row.pending()) {
        saveCurrent();
    }
    if (!row.key.empty()) {
        row.values.clear();
        row.loaded = false;
    }
}

void Recordset::Impl::insertRow(RecordsetRow& row) {
    QSqlDatabase db = connection->db();
    QStringList names;
    QStringList marks;
    QVariantList values;
    for (size_t i = 0; i < row.values.size(); ++i) {
        if (row.changed[i]) {
            names << quoted(*connection, columns[static_cast<qsizetype>(i)], QSqlDriver::FieldName);
            marks << QStringLiteral("?");
            values << row.values[i];
        }
    }
    const QString table = quoted(*connection, edit->table, QSqlDriver::TableName);
    const QString sql =
        names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                              .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    // What the insert leaves to the database (the key, defaults) is read back: with the insert
    // where the dialect answers it, else by the key afterwards.
    std::vector<size_t> unwrittenIndexes;
    const QStringList unwritten = unwrittenColumns(row.changed, unwrittenIndexes);
    const InsertAnswer answer = insertAndReadKey(
        *connection, [this](const QString& text) -> QSqlQuery& { return statement(text); }, sql, values,
        edit->keyColumns.size() == 1 ? quoted(*connection, edit->keyColumns.front(), QSqlDriver::FieldName)
                                     : QString(),
        unwritten);
    row.isNew = false;
    if (answer.alsoRead) {
        for (size_t i = 0; i < unwrittenIndexes.size(); ++i) {
            row.values[unwrittenIndexes[i]] = normalized(answer.alsoRead->value(static_cast<qsizetype>(i)));
        }
    }
    row.key = keyFromValues(row);
    if (row.key.empty() && edit->keyColumns.size() == 1 && answer.key.isValid()) {
        row.key = {answer.key};
    }
    if (!answer.alsoRead) {
        reread(row, row.changed);
    }
}

QSqlQuery& Recordset::Impl::statement(const QString& sql) {
    auto it = statements.find(sql);
    if (it == statements.end()) {
        QSqlQuery q(connection->db());
        q.setForwardOnly(true);
        if (!q.prepare(preparedText(connection->db(), sql))) {
            raise(errnum::DatabaseError, kRecordsetSource, q.lastError().text());
        }
        it = statements.insert(sql, q);
    }
    return *it;
}

void Recordset::Impl::updateRow(RecordsetRow& row) {
    if (row.key.empty()) {
        raise(adoerr::NotUpdatable, kRecordsetSource,
              QStringLiteral("This row of %1 cannot be updated: its key is not known.").arg(edit->table));
    }
    std::vector<size_t> changed;
    QVariantList values;
    for (size_t i = 0; i < row.values.size(); ++i) {
        if (row.changed[i]) {
            changed.push_back(i);
            values << row.values[i];
        }
    }
    const std::vector<QVariant> newKey = keyFromValues(row);
    // A changed key column moves the row: that update cannot wait.
    if (holdUpdates && newKey == row.key) {
        held.push_back({row.key, changed, values});
        return;
    }
    writeUpdate(row.key, changed, values);
    if (!newKey.empty()) {
        row.key = newKey;
    }
}

void Recordset::Impl::writeUpdate(const std::vector<QVariant>& key, const std::vector<size_t>& changed,
                                  const QVariantList& values) {
    QStringList sets;
    for (const size_t i : changed) {
        sets << quoted(*connection, columns[static_cast<qsizetype>(i)], QSqlDriver::FieldName) +
                    QStringLiteral(" = ?");
    }
    QVariantList bound = values;
    QStringList where;
    for (qsizetype k = 0; k < edit->keyColumns.size(); ++k) {
        where << quoted(*connection, edit->keyColumns[k], QSqlDriver::FieldName) + QStringLiteral(" = ?");
        bound << key[static_cast<size_t>(k)];
    }
    QSqlQuery& q = statement(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                 .arg(quoted(*connection, edit->table, QSqlDriver::TableName),
                                      sets.join(QStringLiteral(", ")), where.join(QStringLiteral(" AND "))));
    execBound(q, bound, kRecordsetSource);
    if (q.numRowsAffected() == 0) {
        raiseRowNotFound();
    }
}

void Recordset::Impl::updateBatch() {
    std::vector<HeldUpdate> updates = std::exchange(held, {});
    // Runs of updates to the same columns go together; the order of the changes is kept. A run
    // names each row once, so that a row changed twice takes its later change last.
    for (size_t from = 0; from < updates.size();) {
        size_t to = from + 1;
        QSet<QString> keys{updates[from].key.front().toString()};
        while (to < updates.size() && to - from < kRowsPerUpdate &&
               updates[to].columns == updates[from].columns &&
               !keys.contains(updates[to].key.front().toString())) {
            keys.insert(updates[to].key.front().toString());
            ++to;
        }
        const std::vector<HeldUpdate> run(updates.begin() + static_cast<std::ptrdiff_t>(from),
                                          updates.begin() + static_cast<std::ptrdiff_t>(to));
        if (run.size() < 2 || !writeTogether(run)) {
            for (const HeldUpdate& update : run) {
                writeUpdate(update.key, update.columns, update.values);
            }
        }
        from = to;
    }
}

// UPDATE t SET c = CASE k WHEN ? THEN ? ... END WHERE k IN (?, ...): the server infers the key's
// type from the column it is compared with; the values, with no type of their own, are text,
// so only text columns go this way.
bool Recordset::Impl::writeTogether(const std::vector<HeldUpdate>& updates) {
    if (!connection->sql().updatesManyRowsAtOnce() || edit->keyColumns.size() != 1) {
        return false;
    }
    for (const HeldUpdate& update : updates) {
        for (const QVariant& value : update.values) {
            if (!value.isNull() && value.typeId() != QMetaType::QString) {
                return false;
            }
        }
    }
    const QString key = quoted(*connection, edit->keyColumns.front(), QSqlDriver::FieldName);
    const QString whens =
        QStringList(static_cast<qsizetype>(updates.size()), QStringLiteral(" WHEN ? THEN ?")).join(QString());
    QStringList sets;
    QVariantList bound;
    for (size_t c = 0; c < updates.front().columns.size(); ++c) {
        sets << QStringLiteral("%1 = CASE %2%3 END")
                    .arg(quoted(*connection, columns[static_cast<qsizetype>(updates.front().columns[c])],
                                QSqlDriver::FieldName),
                         key, whens);
        for (const HeldUpdate& update : updates) {
            bound << update.key.front() << update.values[static_cast<qsizetype>(c)];
        }
    }
    for (const HeldUpdate& update : updates) {
        bound << update.key.front();
    }
    QSqlQuery& q = statement(QStringLiteral("UPDATE %1 SET %2 WHERE %3 IN (%4)")
                                 .arg(quoted(*connection, edit->table, QSqlDriver::TableName),
                                      sets.join(QStringLiteral(", ")), key,
                                      QStringList(static_cast<qsizetype>(updates.size()), QStringLiteral("?"))
                                          .join(QStringLiteral(", "))));
    execBound(q, bound, kRecordsetSource);
    if (q.numRowsAffected() != static_cast<int>(updates.size())) {
        raiseRowNotFound();
    }
    return true;
}

QStringList Recordset::Impl::unwrittenColumns(const std::vector<bool>& written,
                                              std::vector<size_t>& indexes) const {
    QStringList names;
    for (size_t i = 0; i < written.size(); ++i) {
        if (!written[i]) {
            names << quoted(*connection, columns[static_cast<qsizetype>(i)], QSqlDriver::FieldName);
            indexes.push_back(i);
        }
    }
    return names;
}

// What the row set keeps the value as written; the key and the database's defaults are read.
void Recordset::Impl::reread(RecordsetRow& row, const std::vector<bool>& written) {
    if (row.key.empty()) {
        return;
    }
    std::vector<size_t> indexes;
    const QStringList names = unwrittenColumns(written, indexes);
    if (names.isEmpty()) {
        return;
    }
    QStringList where;
    for (const QString& k : edit->keyColumns) {
        where << quoted(*connection, k, QSqlDriver::FieldName) + QStringLiteral(" = ?");
    }
    QSqlQuery* q = nullptr;
    try {
        q = &statement(QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                           .arg(names.join(QStringLiteral(", ")),
                                quoted(*connection, edit->table, QSqlDriver::TableName),
                                where.join(QStringLiteral(" AND "))));
    } catch (const Error&) {
        return; // the row is stored; it keeps the values as written
    }
    bindValues(*q, QVariantList(row.key.begin(), row.key.end()));
    if (q->exec() && q->next()) {
        for (size_t i = 0; i < indexes.size(); ++i) {
            row.values[indexes[i]] = normalized(q->value(static_cast<int>(i)));
        }
    }
    q->finish();
}

void Recordset::Impl::load(RecordsetRow& row) {
    updateBatch(); // what is read back includes what is held
    row.values.assign(static_cast<size_t>(columns.size()), QVariant());
    row.changed.assign(row.values.size(), false);
    row.loaded = true;
    // Read as a fresh insert would be: every column from the database.
    reread(row, row.changed);
}

// ---- Field -----------------------------------------------------------------------------------

QVariant Field::Value() const {
    Recordset::Impl& d = *m_rs.d;
    const RecordsetRow& row = d.currentRow();
    return row.values[static_cast<size_t>(d.columnIndex(m_name))];
}

void Field::setValue(const QVariant& v) {
    Recordset::Impl& d = *m_rs.d;
    RecordsetRow& row = d.currentRow();
    const auto i = static_cast<size_t>(d.columnIndex(m_name));
    if (!d.edit) {
        raise(adoerr::NotUpdatable, kRecordsetSource,
              QStringLiteral("Current Recordset does not support updating."));
    }
    // A boolean column takes the office's whole-number truth values (0, 1, -1) as false and true.
    const bool number = v.typeId() != QMetaType::QString && v.canConvert<int>();
    row.values[i] = d.booleanColumns[i] && !v.isNull() && number ? QVariant(v.toInt() != 0) : normalized(v);
    row.changed[i] = true;
}

// ---- Recordset -------------------------------------------------------------------------------

Recordset::Recordset(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}

Recordset::~Recordset() = default;

bool Recordset::Eof() const {
    d->requireOpen();
    return d->position >= d->rows.size();
}

void Recordset::MoveNext() {
    d->currentRow();
    d->leaveCurrent();
    ++d->position;
}

void Recordset::MoveFirst() {
    d->requireOpen();
    d->leaveCurrent();
    if (d->rows.empty()) {
        d->currentRow(); // raises: an empty recordset has no first row
    }
    d->position = 0;
}

void Recordset::AddNew() {
    d->requireOpen();
    if (!d->edit) {
        raise(adoerr::NotUpdatable, kRecordsetSource,
              QStringLiteral("Current Recordset does not support updating."));
    }
    d->leaveCurrent();
    RecordsetRow row;
    row.values.assign(static_cast<size_t>(d->columns.size()), QVariant());
    row.changed.assign(row.values.size(), false);
    row.isNew = true;
    d->rows.push_back(std::move(row));
    d->position = d->rows.size() - 1;
}

void Recordset::Update() {
    d->saveCurrent();
}

void Recordset::HoldUpdates() {
    d->requireOpen();
    d->holdUpdates = true;
}

void Recordset::UpdateBatch() {
    d->requireOpen();
    d->leaveCurrent();
    d->updateBatch();
}

int Recordset::State() const {
    return d->open ? 1 : 0;
}

void Recordset::Close() {
    // Unsaved edits are dropped, as Close always did; the rows and the connection go.
    d->open = false;
    d->held.clear();
    d->statements.clear();
    d->rows.clear();
    d->position = 0;
    d->connection.reset();
}

} // namespace nuvro::data
