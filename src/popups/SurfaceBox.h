#pragma once

#include "popups/TextBox.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>

namespace nuvro::popups {

// A persistent drawing surface with a drawing position, as the window and PicLbl have: what is
// printed stays until the process ends, also across repaints and size changes (the image only
// grows). Measures are twips; the image is in pixels.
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

    const QImage& image() const { return m_image; }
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
    qint32 m_width = 0;
    qint32 m_height = 0;
    bool m_rightToLeft = false;
    QImage m_image;
};

} // namespace nuvro::popups
