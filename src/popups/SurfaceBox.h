#pragma once

#include "popups/TextBox.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>

namespace nuvro::popups {

// A persistent drawing surface with a drawing position, as the window and PicLbl have: what is
// printed stays until the process ends, also across repaints and size changes (the image only
// grows). Measures are twips; the image is in logical pixels and holds the screen's device pixels
// (its device pixel ratio is the primary screen's), so text stays crisp on a scaled screen while
// every measure, and so the layout, is that of the logical pixels.
class SurfaceBox : public PrintCursorBox {
public:
    SurfaceBox(QColor background, QColor foreground, const QFont& font, qint32 twipsPerPixel);

    void setSize(qint32 widthTwips, qint32 heightTwips);
    qint32 scaleWidth() const override { return m_width; }
    qint32 outerHeight() const override { return m_height; }
    qint32 lineHeight() const override;
    qint32 textHeight() const { return lineHeight(); }

    // Right to left: pieces are placed from the right edge leftwards, each drawn right to left.
    void setRightToLeft(bool rtl) { m_rightToLeft = rtl; }
    bool rightToLeft() const { return m_rightToLeft; }

    // Drawn at its device pixel ratio: QPainter::drawImage(0, 0, image()) covers the logical size.
    const QImage& image() const { return m_image; }
    qreal devicePixelRatio() const { return m_ratio; }
    const QFont& font() const { return m_font; }
    QColor background() const { return m_background; }
    qint32 twipsPerPixel() const { return m_k; }

protected:
    qint32 lineWidth(const QString& line) const override;
    void drawLine(qint32 x, qint32 y, const QString& line) override;

private:
    void growTo(int widthPx, int heightPx);

    QColor m_background;
    QColor m_foreground;
    QFont m_font;
    QFontMetrics m_metrics;
    qint32 m_k;
    qreal m_ratio;
    QSize m_logicalSize; // of m_image
    qint32 m_width = 0;
    qint32 m_height = 0;
    bool m_rightToLeft = false;
    QImage m_image;
};

} // namespace nuvro::popups
