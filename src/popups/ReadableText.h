#pragma once

#include "popups/TextBox.h"

#include <QStringList>

namespace nuvro::popups {

// Stands between PrintWrapped and the box it draws into and keeps what was printed as a screen
// reader reads it: in the order of the text (the logical order, also where the box draws right to
// left), one line for each line drawn, without the spaces that only indent the drawing.
class ReadableText : public TextBox {
public:
    explicit ReadableText(TextBox& box) : m_box(box) {}

    qint32 currentX() const override { return m_box.currentX(); }
    qint32 currentY() const override { return m_box.currentY(); }
    qint32 scaleWidth() const override { return m_box.scaleWidth(); }
    qint32 outerHeight() const override { return m_box.outerHeight(); }
    qint32 textWidth(const QString& text) const override { return m_box.textWidth(text); }
    void print(const QString& text, bool lineEnd) override;

    // The lines joined by "\n".
    QString text() const;

private:
    TextBox& m_box;
    QStringList m_lines{QString()};
};

} // namespace nuvro::popups
