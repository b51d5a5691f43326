#pragma once

#include <QColor>
#include <QFont>

namespace nuvro::popups::style {

// Colours and fonts of the pop-up design. Arial resolves to Liberation Sans, Tahoma and
// MS Sans Serif to DejaVu Sans; all carry Hebrew.
inline QColor windowBackground() {
    return {30, 120, 30};
}
inline QColor windowText() {
    return {255, 255, 255};
}
inline QColor messageBackground() {
    return {70, 130, 70};
}
inline QColor messageText() {
    return {255, 255, 255};
}
inline QColor messageFrame() {
    return {255, 255, 128};
}

inline QFont makeFont(const char* family, qreal points, bool bold) {
    QFont font(QString::fromLatin1(family));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}
inline QFont windowFont() {
    return makeFont("Arial", 11.25, true);
}
inline QFont messageFont() {
    return makeFont("Tahoma", 9, true);
}
inline QFont buttonFont() {
    return makeFont("MS Sans Serif", 8.25, false);
}

} // namespace nuvro::popups::style
