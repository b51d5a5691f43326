#pragma once

#include <QString>
#include <QtGlobal>

namespace nuvro::popups {

// What PrintWrapped needs of a drawing box. All measures are twips in the box's own coordinates.
class TextBox {
public:
    virtual ~TextBox() = default;
    virtual qint32 currentX() const = 0;
    virtual qint32 currentY() const = 0;
    virtual qint32 scaleWidth() const = 0;  // inner width
    virtual qint32 outerHeight() const = 0; // outer height
    virtual qint32 textWidth(const QString& text) const = 0;
    // Draws text at the drawing position and moves it (see PrintCursorBox).
    virtual void print(const QString& text, bool lineEnd) = 0;
};

// The printing contract of a box, over a drawing primitive: printing advances x by the width of
// what was printed; a CR LF inside the text or a line end moves to x = 0 on the next line. The
// width of a text with line breaks is that of its widest line.
class PrintCursorBox : public TextBox {
public:
    qint32 currentX() const override { return m_x; }
    qint32 currentY() const override { return m_y; }
    void setCurrentX(qint32 x) { m_x = x; }
    void setCurrentY(qint32 y) { m_y = y; }
    qint32 textWidth(const QString& text) const override;
    void print(const QString& text, bool lineEnd) override;

    virtual qint32 lineHeight() const = 0;

protected:
    // Width of a text without line breaks.
    virtual qint32 lineWidth(const QString& line) const = 0;
    // Draws a text without line breaks with its left edge at x and its top at y.
    virtual void drawLine(qint32 x, qint32 y, const QString& line) = 0;

private:
    qint32 m_x = 0;
    qint32 m_y = 0;
};

} // namespace nuvro::popups
