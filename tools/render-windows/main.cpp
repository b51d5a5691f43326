// Renders every kind of pop-up window to a PNG file, on a fixed 1024 x 768 screen with a 30-pixel
// panel, as the office uses them (right to left):
//   render-windows OUTDIR      writes OUTDIR/<name>.png and prints each path
// Each subsystem lists its windows in "<area>/WindowSamples.h" (see popups/WindowSample.h).

#include "alarms/WindowSamples.h"
#include "mail/WindowSamples.h"
#include "platform/screen/ScreenMetrics.h"
#include "popups/PopupWindow.h"
#include "popups/RunEndsWhenIdle.h"
#include "popups/WindowSample.h"

#include <QApplication>
#include <QDir>
#include <QTextStream>
#include <cstdio>

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    nuvro::popups::setIdleAction([] {});
    if (argc != 2) {
        std::fputs("usage: render-windows OUTDIR\n", stderr);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "render-windows: cannot create %s\n", argv[1]);
        return 1;
    }

    const QList<nuvro::popups::WindowSample> samples =
        nuvro::popups::windowSamples() + nuvro::alarms::windowSamples() + nuvro::mail::windowSamples();

    const nuvro::screen::FixedScreen screen({1024 * 15, 768 * 15, 738, 15});
    QTextStream stdOut(stdout);
    int status = 0;
    for (const auto& sample : samples) {
        nuvro::popups::PopupWindow* window = sample.make(screen);
        window->Timer1().stop(); // the picture is of the window as displayed, not sliding
        const QString path = out.filePath(sample.name + QStringLiteral(".png"));
        if (window->grab().save(path)) {
            stdOut << path << '\n';
        } else {
            std::fprintf(stderr, "render-windows: cannot write %s\n", qPrintable(path));
            status = 1;
        }
    }
    return status;
}
