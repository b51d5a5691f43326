#include "platform/dataaccess/OdbcServerName.h"

#include <QSqlDriver>
#include <QVariant>

#ifdef Q_OS_WIN
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

namespace nuvro::data {

QString odbcServerName(const QSqlDatabase& db) {
    if (db.driverName() != QLatin1String("QODBC") || !db.driver()) {
        return {};
    }
    // QODBC hands out its connection handle as an SQLHANDLE, a void pointer.
    const QVariant handle = db.driver()->handle();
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

} // namespace nuvro::data
