#pragma once

#include <QString>
#include <exception>

namespace nuvro {

// A failure as the error report shows it: a number, the part that raised it and what went wrong.
// Every layer throws this (or a subclass) so that the report can always name all three.
class Error : public std::exception {
public:
    Error(qint32 number, QString source, QString description)
        : m_number(number), m_source(std::move(source)), m_description(std::move(description)),
          m_what(m_description.toUtf8()) {}

    qint32 number() const { return m_number; }
    const QString& source() const { return m_source; }
    const QString& description() const { return m_description; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    qint32 m_number;
    QString m_source;
    QString m_description;
    QByteArray m_what;
};

// Error numbers the program raises itself; they follow the classic runtime numbering users know.
namespace errnum {
inline constexpr qint32 Overflow = 6;
inline constexpr qint32 SubscriptOutOfRange = 9;
inline constexpr qint32 TypeMismatch = 13;
inline constexpr qint32 FileNotFound = 53;
inline constexpr qint32 ObjectRequired = 424;
inline constexpr qint32 ArgumentNotOptional = 449;
inline constexpr qint32 MethodNotSupported = 438;
inline constexpr qint32 DatabaseError = -2147467259; // the data provider's generic failure
} // namespace errnum

} // namespace nuvro
