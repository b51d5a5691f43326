/*
 * Draws the pop-up's close cross in code and turns a left click on it into clicked(). The widget
 * only signals; closing is left to whoever connects.
 */
#include "popups/CloseImage.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

namespace nuvro::popups {

namespace {
constexpr int kGlyphSide = 13;
}

CloseImage::CloseImage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ImgClose"));
    setCursor(Qt::PointingHandCursor);
}

QImage CloseImage::glyph() {
    QImage image(kGlyphSide, kGlyphSide, QImage::Format_RGB32);
    image.fill(QColor(200, 0, 0));
    const QRgb white = qRgb(255, 255, 255);
    // Two pixels thick diagonals, three pixels in from the edges.
    for (int i = 3; i < kGlyphSide - 3; ++i) {
        const int j = kGlyphSide - 1 - i;
        image.setPixel(i, i, white);
        image.setPixel(i, j, white);
        // The last row (i = 9) gets no second pixel, since (10, 9) and (2, 9) would stick out of
        // the cross's square, 3 to 9.
        if (i + 1 < kGlyphSide - 3) {
            image.setPixel(i + 1, i, white);
            image.setPixel(j - 1, i, white);
        }
    }
    return image;
}

void CloseImage::paintEvent(QPaintEvent*) {
    // Built at the first paint and then shared by all instances.
    static const QImage image = glyph();
    QPainter painter(this);
    painter.drawImage(0, 0, image);
}

void CloseImage::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

} // namespace nuvro::popups
