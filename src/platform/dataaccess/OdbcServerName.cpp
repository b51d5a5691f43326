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
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // QODBC hands out its connection handle as an SQLHANDLE.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "SQLHANDLE") != 0) {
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
