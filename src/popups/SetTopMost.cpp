#include "popups/SetTopMost.h"

#include <QWindow>

namespace nuvro::popups {

void SetTopMost(QWindow* hwnd, bool bTopMost) {
    if (hwnd == nullptr) {
        return;
    }
    // On the window handle: QWidget::setWindowFlag would re-create the native window.
    hwnd->setFlag(Qt::WindowStaysOnTopHint, bTopMost);
    if (bTopMost) {
        hwnd->raise();
    }
}

} // namespace nuvro::popups
