#pragma once

#include <QWidget>

namespace nuvro::popups {

// ImgClose: a 13 x 13-pixel white cross on a red square; a left click is a close request.
class CloseImage : public QWidget {
    Q_OBJECT
public:
    explicit CloseImage(QWidget* parent);
    static QImage glyph();

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace nuvro::popups
