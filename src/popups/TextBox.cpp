/*
 * Turns text with CR LF breaks into single-line draws and width measurements, leaving both
 * primitives to the derived box.
 */
#include "popups/TextBox.h"

#include <QStringList>

namespace nuvro::popups {

namespace {
const QString kLineBreak = QStringLiteral("\r\n");
}

qint32 PrintCursorBox::textWidth(const QString& text) const {
    qint32 widest = 0;
    for (const QString& line : text.split(kLineBreak)) {
        widest = qMax(widest, lineWidth(line));
    }
    return widest;
}

void PrintCursorBox::print(const QString& text, bool lineEnd) {
    const QStringList lines = text.split(kLineBreak);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            m_x = 0;
            m_y += lineHeight();
        }
        // Empty pieces only move the position: "\r\n ab" draws nothing on the current line, then "
        // ab" from x = 0 one line lower.
        if (!lines[i].isEmpty()) {
            drawLine(m_x, m_y, lines[i]);
            m_x += lineWidth(lines[i]);
        }
    }
    if (lineEnd) {
        m_x = 0;
        m_y += lineHeight();
    }
}

} // namespace nuvro::popups
