#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace nuvro::codepage {

// The ANSI code page of the offices we serve: Windows-1255 everywhere.
inline constexpr const char* kAnsiName = "windows-1255";

// Text to Windows-1255 bytes; a character the code page lacks becomes '?'.
QByteArray toAnsi(const QString& text);

// Windows-1255 bytes to text; an undefined byte becomes U+FFFD.
QString fromAnsi(const QByteArray& bytes);

// The character with this Windows-1255 code; nothing for codes outside 0..255 or undefined ones.
std::optional<QChar> ansiChar(int code);

} // namespace nuvro::codepage
