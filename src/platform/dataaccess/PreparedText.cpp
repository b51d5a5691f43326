#include "platform/dataaccess/PreparedText.h"

#include "platform/dataaccess/OdbcServerName.h"

#include <QByteArray>
#include <QSqlQuery>
#include <algorithm>

namespace nuvro::data {

namespace {

// Set on a MariaDB-through-ODBC driver whose session reads bound texts as UTF-8.
constexpr const char* kTextAsUtf8 = "nuvroTextAsUtf8";

bool isMariaDbThroughOdbc(const QSqlDriver* driver) {
    const QString name = odbcServerName(driver).toLower();
    return name.contains(QLatin1String("mariadb")) || name.contains(QLatin1String("mysql"));
}

// A unit the driver takes for the first half of a surrogate pair when it is not one.
bool misread(QChar c) {
    return !c.isHighSurrogate() && (c.unicode() & 0xFC) == 0xD8;
}

// The quoted text that starts at sql[begin] (a quote), up to its closing quote: its end (one past
// the closing quote) and what it stands for. Doubled quotes and backslash-escaped quotes and
// backslashes are read; false for an unclosed text or any other escape, which stays as it is.
bool readQuoted(const QString& sql, qsizetype begin, qsizetype& end, QString& text) {
    const QChar quote = sql[begin];
    text.clear();
    for (qsizetype i = begin + 1; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (c == u'\\') {
            if (i + 1 >= sql.size()) {
                return false;
            }
            const QChar next = sql[i + 1];
            if (next != u'\\' && next != u'\'' && next != u'"') {
                return false;
            }
            text += next;
            ++i;
        } else if (c == quote && i + 1 < sql.size() && sql[i + 1] == quote) {
            text += c;
            ++i;
        } else if (c == quote) {
            end = i + 1;
            return true;
        } else {
            text += c;
        }
    }
    return false;
}

bool followsWord(const QString& sql, qsizetype at) {
    return at > 0 && (sql[at - 1].isLetterOrNumber() || sql[at - 1] == u'_');
}

} // namespace

QString preparedText(const QSqlDatabase& db, const QString& sql) {
    if (db.driverName() != QLatin1String("QODBC") || !isMariaDbThroughOdbc(db.driver())) {
        return sql;
    }
    QString out;
    out.reserve(sql.size() * 2);
    for (qsizetype i = 0; i < sql.size();) {
        const QChar c = sql[i];
        if (c == u'`') { // a quoted name: copied up to its closing backtick
            const qsizetype close = sql.indexOf(u'`', i + 1);
            const qsizetype end = close < 0 ? sql.size() : close + 1;
            out += QStringView(sql).sliced(i, end - i);
            i = end;
        } else if (c == u'\'' || c == u'"') {
            qsizetype end = 0;
            QString text;
            if (!readQuoted(sql, i, end, text)) {
                out += QStringView(sql).sliced(i); // no text we can read: left to the server
                break;
            }
            if (!followsWord(sql, i) && std::any_of(text.cbegin(), text.cend(), misread)) {
                out += QStringLiteral("_utf8mb4 X'") + QString::fromLatin1(text.toUtf8().toHex()) +
                       QLatin1Char('\'');
            } else {
                out += QStringView(sql).sliced(i, end - i);
            }
            i = end;
        } else if (c == u'?') {
            out += QStringLiteral("REPLACE(?, CHAR(0 USING utf8mb4), '')");
            ++i;
        } else {
            out += c;
            ++i;
        }
    }
    out += QChar();
    return out;
}

void settleTextBinding(QSqlDatabase& db) {
    if (db.driverName() != QLatin1String("QODBC") || !isMariaDbThroughOdbc(db.driver())) {
        return;
    }
    // The session's own character set reads the bytes; one the office chose in its DSN other than
    // UTF-8 keeps the driver's own conversion.
    QSqlQuery q(db);
    const bool utf8 = q.exec(QStringLiteral("SELECT @@character_set_client")) && q.next() &&
                      q.value(0).toString().startsWith(QLatin1String("utf8"));
    db.driver()->setProperty(kTextAsUtf8, utf8);
}

QVariantList boundValues(const QSqlDriver* driver, const QVariantList& values) {
    if (!driver || !driver->property(kTextAsUtf8).toBool()) {
        return values;
    }
    QVariantList bound = values;
    for (QVariant& value : bound) {
        if (value.typeId() != QMetaType::QString) {
            continue;
        }
        const QString text = value.toString();
        if (text.isNull()) {
            value = QVariant(QMetaType::fromType<QByteArray>()); // still a NULL
            continue;
        }
        QByteArray bytes = text.toUtf8();
        if (bytes.isNull()) {
            bytes = QByteArray("", 0); // an empty text, not a NULL
        }
        value = bytes;
    }
    return bound;
}

} // namespace nuvro::data
