#include "platform/dataaccess/OdbcServerName.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QVariant>

#ifdef Q_OS_WIN
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

namespace nuvro::data {

QString odbcServerName(const QSqlDatabase& db) {
    if (db.driverName() != QLatin1String("QODBC")) {
        return {};
    }
    return odbcServerName(db.driver());
}

QString odbcServerName(const QSqlDriver* driver) {
    if (!driver) {
        return {};
    }
    // QODBC hands out its connection handle as an SQLHANDLE, a void pointer.
    const QVariant handle = driver->handle();
    if (handle.metaType() != QMetaType::fromType<SQLHANDLE>()) {
        return {};
    }
    const SQLHANDLE connection = *static_cast<const SQLHANDLE*>(handle.constData());
    if (!connection) {
        return {};
    }
    SQLCHAR name[256] = {};
    SQLSMALLINT length = 0;
    const SQLRETURN r = SQLGetInfo(connection, SQL_DBMS_NAME, name, sizeof(name), &length);
    if (!SQL_SUCCEEDED(r)) {
        return {};
    }
    return QString::fromUtf8(reinterpret_cast<const char*>(name)).trimmed();
}

namespace {

bool isMariaDbThroughOdbc(const QSqlDatabase& db) {
    if (db.driverName() != QLatin1String("QODBC")) {
        return false;
    }
    const QString name = odbcServerName(db).toLower();
    return name.contains(QLatin1String("mariadb")) || name.contains(QLatin1String("mysql"));
}

bool isMariaDbThroughOdbc(const QSqlDriver* driver) {
    const QString name = odbcServerName(driver).toLower();
    return name.contains(QLatin1String("mariadb")) || name.contains(QLatin1String("mysql"));
}

} // namespace

QString preparedText(const QSqlDatabase& db, const QString& sql) {
    if (!isMariaDbThroughOdbc(db)) {
        return sql;
    }
    QString out;
    out.reserve(sql.size() * 2);
    QChar quote; // the quote the scan stands inside, if any
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote) {
                quote = QChar();
            }
            out += c;
        } else if (c == u'\'' || c == u'"' || c == u'`') {
            quote = c;
            out += c;
        } else if (c == u'?') {
            out += QStringLiteral("REPLACE(?, CHAR(0 USING utf8mb4), '')");
        } else {
            out += c;
        }
    }
    out += QChar(); // as Qt 6.4 passed it: the driver's copy then ends where the statement does
    return out;
}

void bindValues(QSqlQuery& query, const QVariantList& values) {
    const bool terminated = !values.isEmpty() && isMariaDbThroughOdbc(query.driver());
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& value = values[i];
        if (!terminated) {
            query.bindValue(i, value);
        } else if (!value.isValid()) {
            // A NULL of no type goes with no buffer at all, which the driver also misreads now and
            // then: a NULL text instead.
            query.bindValue(i, QVariant(QMetaType::fromType<QString>()));
        } else if (value.typeId() == QMetaType::QString && !value.isNull()) {
            // As Qt 6.4 passed a text: its NUL within its length, which the ? wrapping drops again.
            query.bindValue(i, QVariant(value.toString() + QChar()));
        } else {
            query.bindValue(i, value);
        }
    }
}

} // namespace nuvro::data
