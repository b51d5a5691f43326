#pragma once

#include <QString>

namespace nuvro::alarms {

// The text of a value for a single-quoted SQL literal: every single quote doubled, so the
// value can never end the literal early.
inline QString escapeQuotes(QString value) {
    return value.replace(QLatin1Char('\''), QLatin1String("''"));
}

} // namespace nuvro::alarms
