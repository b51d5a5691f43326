/*
 * Measures the primary screen through Qt and converts its size to twips, asking afresh at each
 * call; without a screen the defaults of ScreenInfo stand.
 */
#include "platform/screen/ScreenMetrics.h"

#include <QGuiApplication>
#include <QScreen>

namespace nuvro::screen {

qint32 twipsPerPixelFor(qreal logicalDpi) {
    if (logicalDpi <= 0) {
        return 15;
    }
    // 120 DPI gives 12 and 110 DPI gives 13 (13.09 rounded); the floor of 1 keeps the factor
    // usable as a divisor.
    return qMax(1, qRound(1440.0 / logicalDpi));
}

namespace {

class PrimaryScreen : public ScreenSource {
public:
    ScreenInfo read() const override {
        ScreenInfo info;
        const QScreen* s = QGuiApplication::primaryScreen();
        if (s == nullptr) {
            return info;
        }
        info.twipsPerPixel = twipsPerPixelFor(s->logicalDotsPerInchY());
        const QRect all = s->geometry();
        const QRect work = s->availableGeometry();
        info.width = all.width() * info.twipsPerPixel;
        info.height = all.height() * info.twipsPerPixel;
        // Relative to the screen's own top: a work area from 1080, 1040 high, on a screen starting
        // at 1080 gives 1040.
        info.workAreaBottomPx = work.y() + work.height() - all.y();
        return info;
    }

    QPoint originPx() const override {
        const QScreen* s = QGuiApplication::primaryScreen();
        return s != nullptr ? s->geometry().topLeft() : QPoint();
    }
};

} // namespace

const ScreenSource& platformScreen() {
    static const PrimaryScreen screen;
    return screen;
}

} // namespace nuvro::screen
