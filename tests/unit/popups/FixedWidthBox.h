#pragma once

#include "popups/TextBox.h"

#include <QList>
#include <QStringList>

namespace nuvro::popups::testing {

// A box where every character is kCharWidth twips wide and a line kLineHeight high. It records
// each print and lays the drawn characters out on a grid, one string per line.
class FixedWidthBox : public PrintCursorBox {
public:
    static constexpr qint32 kCharWidth = 10;
    static constexpr qint32 kLineHeight = 100;

    struct Print {
        QString text;
        bool lineEnd;
        bool operator==(const Print&) const = default;
    };

    FixedWidthBox(qint32 width, qint32 height) : m_width(width), m_height(height) {
        setCurrentY(kLineHeight); // the caller starts one line down
    }

    qint32 scaleWidth() const override { return m_width; }
    qint32 outerHeight() const override { return m_height; }
    qint32 lineHeight() const override { return kLineHeight; }

    void print(const QString& text, bool lineEnd) override {
        m_prints.append({text, lineEnd});
        PrintCursorBox::print(text, lineEnd);
    }

    const QList<Print>& prints() const { return m_prints; }

    // The drawn lines from the first one (y = kLineHeight), trailing blanks kept.
    QStringList lines() const { return m_lines; }

protected:
    qint32 lineWidth(const QString& line) const override {
        return static_cast<qint32>(line.size()) * kCharWidth;
    }
    void drawLine(qint32 x, qint32 y, const QString& line) override {
        const qsizetype row = y / kLineHeight - 1;
        const qsizetype column = x / kCharWidth;
        while (m_lines.size() <= row) {
            m_lines.append(QString());
        }
        QString& target = m_lines[row];
        if (target.size() < column + line.size()) {
            target = target.leftJustified(column + line.size(), u' ');
        }
        target.replace(column, line.size(), line);
    }

private:
    qint32 m_width;
    qint32 m_height;
    QList<Print> m_prints;
    QStringList m_lines;
};

} // namespace nuvro::popups::testing
