#include "popups/SetTopMost.h"

#include <QGuiApplication>
#include <QWindow>

namespace nuvro::popups {

void SetTopMost(QWindow* hwnd, bool bTopMost) {
    if (hwnd == nullptr) {
        return;
    }
    // On the window handle: QWidget::setWindowFlag would re-create the native window.
    hwnd->setFlag(Qt::WindowStaysOnTopHint, bTopMost);
    // Pop-ups bypass the window manager, which therefore cannot keep them above: raise instead.
    if (bTopMost && QGuiApplication::platformName() != QLatin1String("offscreen")) {
        hwnd->raise();
    }
}

} // namespace nuvro::popups
