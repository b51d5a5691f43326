#pragma once

#include "platform/dataaccess/Dialect.h"

#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

namespace nuvro::data {

// A forward-only reader over the rows of one statement.
class DataReader {
public:
    virtual ~DataReader() = default;
    // Moves onto the next row; false after the last one.
    virtual bool Read() = 0;
    // The reader's default member: the value of a column of the current row (null for NULL).
    virtual QVariant operator()(const QString& column) const = 0;
    virtual void Dispose() = 0;
};

// The reader object of the component.
class TrDAL {
public:
    explicit TrDAL(QString programDir = {});
    ~TrDAL();
    // Both strings omitted: the component's own settings apply (program folder as for NuvroJumper).
    void ConnectionOpen(std::optional<QString> connection = {}, std::optional<QString> provider = {},
                        qint16 mode = 1);
    // parameters, when given, holds the values (a QVariantList) bound to the statement's ? marks.
    // Throws nuvro::Error when the statement is rejected or no connection is open.
    std::unique_ptr<DataReader> ExecuteReader(const QString& sql, std::optional<QVariant> parameters = {},
                                              bool readOnly = true);
    void Dispose();
    // The dialect of the open connection (the settings' own before ConnectionOpen).
    Dialect dialect() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace nuvro::data
