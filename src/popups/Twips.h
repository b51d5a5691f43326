#pragma once

#include "popups/PopupFrame.h"

#include <QRect>
#include <cmath>

namespace nuvro::popups {

// Twips to whole pixels, rounding to the nearest pixel.
inline int toPixels(qint32 twips, qint32 twipsPerPixel) {
    return static_cast<int>(std::lround(static_cast<double>(twips) / twipsPerPixel));
}

inline QRect toPixels(const TwipsRect& r, qint32 twipsPerPixel) {
    return {toPixels(r.left, twipsPerPixel), toPixels(r.top, twipsPerPixel), toPixels(r.width, twipsPerPixel),
            toPixels(r.height, twipsPerPixel)};
}

} // namespace nuvro::popups
