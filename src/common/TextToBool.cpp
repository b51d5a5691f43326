/*
 * Compares the value's lower-cased text with three words, so "No" gives false while "off" or " no"
 * gives true.
 */
#include "common/TextToBool.h"

#include <QString>

namespace nuvro {

bool TextToBool(const QVariant& value) {
    if (value.isNull()) {
        return false;
    }
    const QString text = value.toString().toLower();
    return !(text == QLatin1String("0") || text == QLatin1String("no") || text == QLatin1String("false"));
}

} // namespace nuvro
