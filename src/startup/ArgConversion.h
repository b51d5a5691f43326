#pragma once

#include <QString>

namespace nuvro {

// The conversions of a verb's text arguments to its parameter types. Blanks around the text are
// ignored; anything else that does not fit throws nuvro::Error (type mismatch, or overflow for a
// number outside the 32-bit range).

// True or False in any letter case, or a decimal number: 0 is false, any other number true.
bool toBoolean(const QString& text);

// A decimal whole number with an optional sign, within the 32-bit signed range.
qint32 toLong(const QString& text);

} // namespace nuvro
