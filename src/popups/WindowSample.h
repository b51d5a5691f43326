#pragma once

#include "platform/screen/ScreenMetrics.h"

#include <QList>
#include <QString>
#include <functional>

namespace nuvro::popups {

class PopupWindow;

// One kind of window as tools/render-windows draws it: a file name (without .png) and a function
// that creates the window on the given screen and displays it with sample values, right to left as
// the office uses them. The renderer
// then runs Timer1 until the window has arrived and saves the picture.
// Each subsystem offers its own in "<area>/WindowSamples.h":
//   QList<nuvro::popups::WindowSample> nuvro::<area>::windowSamples();
struct WindowSample {
    QString name;
    std::function<PopupWindow*(const screen::ScreenSource&)> make;
};

// The pop-up subsystem's own: the alert, and the alert with its OK button.
QList<WindowSample> windowSamples();

} // namespace nuvro::popups
