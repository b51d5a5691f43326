#include "popups/ReadableText.h"

namespace nuvro::popups {

void ReadableText::print(const QString& text, bool lineEnd) {
    m_box.print(text, lineEnd);
    const QStringList pieces = text.split(QStringLiteral("\r\n"));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            m_lines.append(QString());
        }
        m_lines.last() += pieces[i];
    }
    if (lineEnd) {
        m_lines.append(QString());
    }
}

QString ReadableText::text() const {
    QStringList lines;
    for (const QString& line : m_lines) {
        lines.append(line.trimmed());
    }
    // The line end after the last line starts no line of its own.
    while (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines.join(u'\n');
}

} // namespace nuvro::popups
