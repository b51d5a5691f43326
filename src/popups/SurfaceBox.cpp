#include "popups/SurfaceBox.h"

#include "popups/Twips.h"

#include <QPainter>

namespace nuvro::popups {

namespace {
// Text drawn far past the edges is not worth keeping; this bounds the image.
constexpr int kMaxSidePx = 4096;
} // namespace

SurfaceBox::SurfaceBox(QColor background, QColor foreground, const QFont& font, qint32 twipsPerPixel)
    : m_background(background), m_foreground(foreground), m_font(font), m_metrics(font), m_k(twipsPerPixel) {}

void SurfaceBox::setSize(qint32 widthTwips, qint32 heightTwips) {
    m_width = widthTwips;
    m_height = heightTwips;
    growTo(toPixels(widthTwips, m_k), toPixels(heightTwips, m_k));
}

qint32 SurfaceBox::lineHeight() const {
    return m_metrics.height() * m_k;
}

qint32 SurfaceBox::lineWidth(const QString& line) const {
    return m_metrics.horizontalAdvance(line) * m_k;
}

void SurfaceBox::growTo(int widthPx, int heightPx) {
    widthPx = qBound(1, widthPx, kMaxSidePx);
    heightPx = qBound(1, heightPx, kMaxSidePx);
    if (!m_image.isNull() && m_image.width() >= widthPx && m_image.height() >= heightPx) {
        return;
    }
    QImage grown(qMax(widthPx, m_image.width()), qMax(heightPx, m_image.height()), QImage::Format_RGB32);
    grown.fill(m_background);
    if (!m_image.isNull()) {
        QPainter painter(&grown);
        painter.drawImage(0, 0, m_image);
    }
    m_image = std::move(grown);
}

void SurfaceBox::drawLine(qint32 x, qint32 y, const QString& line) {
    const int widthPx = m_metrics.horizontalAdvance(line);
    int leftPx = toPixels(x, m_k);
    if (m_rightToLeft) {
        leftPx = toPixels(m_width, m_k) - leftPx - widthPx;
    }
    const int topPx = toPixels(y, m_k);
    growTo(leftPx + widthPx, topPx + m_metrics.height());

    QPainter painter(&m_image);
    painter.setFont(m_font);
    painter.setPen(m_foreground);
    painter.setLayoutDirection(m_rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    painter.drawText(QRect(leftPx, topPx, widthPx, m_metrics.height()),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, line);
}

} // namespace nuvro::popups
