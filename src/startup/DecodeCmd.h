#pragma once

#include <QString>

namespace nuvro {

// Error numbers of a line whose three-digit codes do not decode.
inline constexpr qint32 kCodeNotANumber = 13; // a piece holds something else than digits
inline constexpr qint32 kCodeOutOfRange = 5;  // a piece above 255

// Decodes a command line written as three-digit Windows-1255 codes. The number of codes is
// (length + 1) / 3: a trailing single digit is dropped, two trailing digits form a last code.
// A code the code page does not define becomes U+FFFD. Throws nuvro::Error for a piece that
// is not a number from 0 to 255.
QString DecodeCmd(const QString& s);

} // namespace nuvro
