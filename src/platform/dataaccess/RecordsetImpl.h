#pragma once

#include "platform/dataaccess/Connection.h"
#include "platform/dataaccess/Recordset.h"

#include <QHash>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace nuvro::data {

// The table behind an updatable recordset and the columns of its primary key.
struct EditTarget {
    QString table;
    QStringList keyColumns;
};

struct RecordsetRow {
    std::vector<QVariant> values;
    std::vector<bool> changed;
    bool isNew = false;        // added by AddNew and not yet inserted
    std::vector<QVariant> key; // the key the row is stored under; empty when unknown
    bool loaded = true;        // false once its values were let go; they are read again by key

    bool hasChanges() const { return std::find(changed.begin(), changed.end(), true) != changed.end(); }
    bool pending() const { return isNew || hasChanges(); }
};

struct Recordset::Impl {
    std::shared_ptr<Connection> connection;
    QStringList columns;
    std::vector<bool> booleanColumns; // the driver reports the column as boolean
    std::vector<RecordsetRow> rows;
    size_t position = 0;
    bool open = true;
    std::optional<EditTarget> edit; // set when the recordset writes back
    // Statements this recordset wrote with, prepared once: rows added in a loop reuse them.
    QHash<QString, QSqlQuery> statements;
    // Batch updating: changes to stored rows waiting for updateBatch(), in the order made.
    struct HeldUpdate {
        std::vector<QVariant> key;
        std::vector<size_t> columns;
        QVariantList values;
    };
    bool holdUpdates = false;
    std::vector<HeldUpdate> held;

    // Reads every row of an executed SELECT.
    static std::unique_ptr<Impl> fromQuery(std::shared_ptr<Connection> connection, QSqlQuery& query,
                                           std::optional<EditTarget> edit);
    static std::unique_ptr<Impl> closed();

    void requireOpen() const;
    RecordsetRow& currentRow();
    int columnIndex(const QString& name) const;
    void saveCurrent();
    // Moving off a row with unsaved edits saves them first, as the office's recordsets did.
    // A stored row with a key then lets its values go (rows added in a long loop would otherwise
    // all stay in memory); coming back reads them again, as a keyset cursor does.
    void leaveCurrent();
    void updateBatch();

private:
    void insertRow(RecordsetRow& row);
    void updateRow(RecordsetRow& row);
    void writeUpdate(const std::vector<QVariant>& key, const std::vector<size_t>& changed,
                     const QVariantList& values);
    // Held updates of the same text columns, in one statement where the server takes that.
    bool writeTogether(const std::vector<HeldUpdate>& updates);
    std::vector<QVariant> keyFromValues(const RecordsetRow& row) const;
    // The quoted names of the columns not written, and their indexes.
    QStringList unwrittenColumns(const std::vector<bool>& written, std::vector<size_t>& indexes) const;
    // Reads back the columns the insert left to the database (the key, defaults).
    void reread(RecordsetRow& row, const std::vector<bool>& written);
    void load(RecordsetRow& row);
    QSqlQuery& statement(const QString& sql);
};

} // namespace nuvro::data
