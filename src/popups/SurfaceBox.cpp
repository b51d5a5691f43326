/*
 * Draws text into an image that is kept between repaints. setSize and drawLine both go through
 * growTo, which enlarges the image when it is too small and copies the old picture over. Callers
 * give twips, drawing happens in logical pixels, and the device pixel ratio sets how many real
 * pixels the image holds.
 */
#include "popups/SurfaceBox.h"

#include "popups/Twips.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <cmath>

namespace nuvro::popups {

namespace {
// Text drawn far past the edges is not worth keeping; this bounds the image.
constexpr int kMaxSidePx = 4096;

// The pop-ups live on the primary screen; its ratio is the one their surfaces are drawn at.
qreal primaryScreenRatio() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->devicePixelRatio() : 1.0;
}

int toDevice(int logicalPx, qreal ratio) {
    // Rounded up so that a fractional ratio does not cut off the last partial pixel: 101 logical
    // pixels at 1.5 need 152, not 151.
    return static_cast<int>(std::ceil(logicalPx * ratio));
}
} // namespace

SurfaceBox::SurfaceBox(QColor background, QColor foreground, const QFont& font, qint32 twipsPerPixel)
    : m_background(background), m_foreground(foreground), m_font(font), m_metrics(font), m_k(twipsPerPixel),
      m_ratio(primaryScreenRatio()) {}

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
    if (!m_image.isNull() && m_logicalSize.width() >= widthPx && m_logicalSize.height() >= heightPx) {
        return;
    }
    // Each side keeps its larger value: a 200x100 image asked for 150x120 becomes 200x120.
    const QSize logical(qMax(widthPx, m_logicalSize.width()), qMax(heightPx, m_logicalSize.height()));
    QImage grown(toDevice(logical.width(), m_ratio), toDevice(logical.height(), m_ratio),
                 QImage::Format_RGB32);
    // Must precede the painter, which then works in logical pixels, so the old image is copied at
    // its old size.
    grown.setDevicePixelRatio(m_ratio);
    grown.fill(m_background);
    if (!m_image.isNull()) {
        QPainter painter(&grown);
        painter.drawImage(0, 0, m_image);
    }
    m_image = std::move(grown);
    m_logicalSize = logical;
}

void SurfaceBox::drawLine(qint32 x, qint32 y, const QString& line) {
    const int widthPx = m_metrics.horizontalAdvance(line);
    int leftPx = toPixels(x, m_k);
    if (m_rightToLeft) {
        // Mirrors x within the surface width: at 300 px wide, a 50 px line at x = 20 starts at
        // 230.
        leftPx = toPixels(m_width, m_k) - leftPx - widthPx;
    }
    const int topPx = toPixels(y, m_k);
    // Has to run before a painter opens on m_image, because growing replaces that image.
    growTo(leftPx + widthPx, topPx + m_metrics.height());

    QPainter painter(&m_image);
    painter.setFont(m_font);
    painter.setPen(m_foreground);
    painter.setLayoutDirection(m_rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    painter.drawText(QRect(leftPx, topPx, widthPx, m_metrics.height()),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, line);
}

} // namespace nuvro::popups
