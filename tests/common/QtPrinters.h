#pragma once

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <ostream>

// Readable failure messages for Qt texts and bytes (gtest finds these by argument lookup).
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QByteArray& b, std::ostream* os) {
    *os << '"';
    for (const char c : b) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\r') {
            *os << "\\r";
        } else if (c == '\n') {
            *os << "\\n";
        } else if (u < 0x20 || u >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            *os << hex;
        } else {
            *os << c;
        }
    }
    *os << '"';
}
