/*
 * Shows a pop-up's message from the persistent image in m_box, with the frame drawn over it at
 * paint time only. Geometry arrives in twips and becomes pixels through the box's own scale, so
 * surface, widget and frame agree.
 */
#include "popups/PictureBox.h"

#include "popups/PopupStyle.h"
#include "popups/Twips.h"

#include <QMouseEvent>
#include <QPainter>

namespace nuvro::popups {

PictureBox::PictureBox(QWidget* parent, qint32 twipsPerPixel)
    : QWidget(parent),
      m_box(style::messageBackground(), style::messageText(), style::messageFont(), twipsPerPixel) {
    setObjectName(QStringLiteral("PicLbl"));
    setFont(style::messageFont());
    // Qt then skips erasing the background, so paintEvent must fill the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureBox::setTwipsGeometry(const TwipsRect& rect) {
    m_rect = rect;
    m_box.setSize(rect.width, rect.height);
    setGeometry(toPixels(rect, m_box.twipsPerPixel()));
}

void PictureBox::setShape(const TwipsRect& shpLbl) {
    if (m_shape == shpLbl) {
        return;
    }
    m_shape = shpLbl;
    update();
}

void PictureBox::setRightToLeft(bool rtl) {
    m_box.setRightToLeft(rtl);
    setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
}

void PictureBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), m_box.background());
    painter.drawImage(0, 0, m_box.image());
    const QRect frame = toPixels(m_shape, m_box.twipsPerPixel());
    if (frame.width() > 0 && frame.height() > 0) {
        painter.setPen(style::messageFrame());
        painter.setBrush(Qt::NoBrush);
        // A one-pixel pen covers one pixel more than the rectangle's size each way, so the right
        // and bottom lines would otherwise be clipped.
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
    }
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

} // namespace nuvro::popups
