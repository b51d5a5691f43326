#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

namespace nuvro::data {

class Recordset;

// Fields(name): one column of the current row, read and written through Value.
class Field {
public:
    QVariant Value() const;           // a NULL column reads as an invalid or null QVariant
    void setValue(const QVariant& v); // Fields(name).Value = v
private:
    friend class Recordset;
    Field(Recordset& rs, QString name) : m_rs(rs), m_name(std::move(name)) {}
    Recordset& m_rs;
    QString m_name;
};

// The ADO recordset members the program uses. Rows are read at open time; an editable
// recordset (ExecuteForEdit on a one-table SELECT) writes AddNew'ed rows back on Update.
// Every member but State and Close throws nuvro::Error on a closed recordset or a bad column.
// (EOF is a C macro, so the end-of-data flag is Eof.)
class Recordset {
public:
    ~Recordset();
    bool Eof() const;
    void MoveNext();
    void MoveFirst();
    Field Fields(const QString& name) { return Field(*this, name); }
    void AddNew();
    // First Update of a new row inserts it and reads back the database-assigned key;
    // a later Update writes the changed columns of that row by its key.
    void Update();
    // Batch updating (ADO's batch-optimistic locking): from here on, Update of a stored row keeps
    // its changes until UpdateBatch sends them together; a new row is still inserted at once, so
    // that its key can be read. A row read back first sends what is held. Close drops what is
    // held, as it drops unsaved edits.
    void HoldUpdates();
    void UpdateBatch();
    int State() const; // 0 closed, 1 open
    void Close();

    struct Impl;
    explicit Recordset(std::unique_ptr<Impl> impl);

private:
    friend class Field;
    std::unique_ptr<Impl> d;
};

} // namespace nuvro::data
