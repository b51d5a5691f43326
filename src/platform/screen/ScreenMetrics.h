#pragma once

#include <QPoint>
#include <QtGlobal>

namespace nuvro::screen {

// The screen as the pop-ups measure it: its size in twips, the bottom edge of the work area in
// pixels (exclusive, as the operating system reports it) and the twips-per-pixel factor.
struct ScreenInfo {
    qint32 width = 0;            // twips
    qint32 height = 0;           // twips
    qint32 workAreaBottomPx = 0; // pixels from the screen's top; a bottom panel makes it smaller
    qint32 twipsPerPixel = 15;
};

// Where the screen figures come from; tests give fixed ones.
class ScreenSource {
public:
    virtual ~ScreenSource() = default;
    virtual ScreenInfo read() const = 0;
    // The screen's top-left corner in the desktop's pixels: the pop-ups' coordinates are relative
    // to their screen, which with several screens need not start at the desktop's origin.
    virtual QPoint originPx() const { return {}; }
};

// Twips per logical pixel: 1440 / logical DPI (15 at 96 DPI).
qint32 twipsPerPixelFor(qreal logicalDpi);

// The primary screen of the running application (the pop-ups' screen when there are several). Its
// work area excludes a panel only when a window manager publishes one.
const ScreenSource& platformScreen();

// A screen of fixed figures, for tests and for rendering windows without a display.
class FixedScreen : public ScreenSource {
public:
    explicit FixedScreen(ScreenInfo info) : m_info(info) {}
    ScreenInfo read() const override { return m_info; }
    void set(ScreenInfo info) { m_info = info; }

private:
    ScreenInfo m_info;
};

} // namespace nuvro::screen
