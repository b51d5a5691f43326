/*
 * Turns the text of one argument into a bool or a 32-bit integer, or throws. Both converters trim
 * the text and test its whole shape with an anchored pattern before computing, so the loops after
 * that meet only a sign, digits and, for a bool, one point.
 */
#include "startup/ArgConversion.h"

#include "platform/error/Error.h"

#include <QRegularExpression>
#include <limits>

namespace nuvro {

namespace {

[[noreturn]] void mismatch(const QString& text, const char* expected) {
    throw Error(errnum::TypeMismatch, QStringLiteral("ClsFunc"),
                QStringLiteral("\"%1\" is not %2").arg(text, QLatin1String(expected)));
}

} // namespace

bool toBoolean(const QString& text) {
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        return false;
    }
    // Takes "5", "5." and ".5"; refuses an empty text, a lone "." and "1e3".
    static const QRegularExpression number(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    if (!number.match(t).hasMatch()) {
        mismatch(text, "True, False or a number");
    }
    // No value is computed: one digit from 1 to 9 makes the number non-zero, so "-0.50" is true
    // and "0.00" false, however long the text.
    for (const QChar c : t) {
        if (c >= QLatin1Char('1') && c <= QLatin1Char('9')) {
            return true;
        }
    }
    return false;
}

qint32 toLong(const QString& text) {
    const QString t = text.trimmed();
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    if (!whole.match(t).hasMatch()) {
        mismatch(text, "a whole number");
    }
    const bool negative = t.startsWith(QLatin1Char('-'));
    qint64 value = 0;
    for (const QChar c : t) {
        if (c.isDigit()) {
            value = value * 10 + (c.unicode() - '0');
            // Exactly 2147483648 must pass here, because with a minus sign it is the lowest valid
            // value; without one the range check below refuses it.
            if (value > qint64(1) << 31) {
                break; // already out of range; stop before the sum can overflow
            }
        }
    }
    if (negative) {
        value = -value;
    }
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max()) {
        throw Error(errnum::Overflow, QStringLiteral("ClsFunc"),
                    QStringLiteral("\"%1\" is outside the 32-bit range").arg(text));
    }
    return static_cast<qint32>(value);
}

} // namespace nuvro
