#pragma once

#include "popups/PopupFrame.h"
#include "popups/SurfaceBox.h"

#include <QWidget>

namespace nuvro::popups {

// PicLbl: the message box. A persistent drawing surface (PrintWrapped prints into box()), the
// right-to-left property, and the frame shpLbl drawn on top in light yellow. Children (frmAlarm's
// chkTask) are placed in its own coordinates. Emits clicked() on a left click.
class PictureBox : public QWidget {
    Q_OBJECT
public:
    PictureBox(QWidget* parent, qint32 twipsPerPixel);

    SurfaceBox& box() { return m_box; }
    const SurfaceBox& box() const { return m_box; }

    void setTwipsGeometry(const TwipsRect& rect);
    const TwipsRect& twipsGeometry() const { return m_rect; }
    void setShape(const TwipsRect& shpLbl);
    const TwipsRect& shape() const { return m_shape; }

    void setRightToLeft(bool rtl);
    bool rightToLeft() const { return m_box.rightToLeft(); }

    // The message as a screen reader reads it (see ReadableText); the drawing stays as it is.
    void setReadableText(const QString& text) { m_readableText = text; }
    const QString& readableText() const { return m_readableText; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    SurfaceBox m_box;
    TwipsRect m_rect;
    TwipsRect m_shape;
    QString m_readableText;
};

} // namespace nuvro::popups
