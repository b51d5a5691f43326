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
    return db.driverName() == QLatin1String("QODBC") ? odbcServerName(db.driver()) : QString();
}

QString odbcServerName(const QSqlDriver* driver) {
    if (!driver) {
        return {};
    }
    // QODBC hands out its connection handle as an SQLHANDLE, a void pointer; other drivers hand out
    // something else, or nothing.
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

} // namespace nuvro::data
