#include "startup/WindowSystem.h"

#include "platform/screen/FontWarmUp.h"
#include "startup/StartUp.h"

#include <QByteArrayList>
#include <cstdio>
#include <cstdlib>

namespace nuvro {

namespace {

QByteArrayList& heldNotes() {
    static QByteArrayList notes;
    return notes;
}

// Qt reports a platform that cannot start as a fatal message and then aborts; this handler ends
// the run first, with the reason that Qt's notes gave.
void holdNotes(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        heldNotes().append(qFormatLogMessage(type, context, text).toLocal8Bit());
        return;
    }
    QByteArray reason = heldNotes().isEmpty() ? text.section(QLatin1Char('\n'), 0, 0).toLocal8Bit()
                                              : heldNotes().constFirst();
    reason = reason.replace('\n', ' ').trimmed();
    std::fprintf(stderr, "NuvroAlerts: no window system can be started: %s\n", reason.constData());
    std::fflush(stderr);
    std::_Exit(exitstatus::NoWindowSystem);
}

} // namespace

void startWindowSystem(std::unique_ptr<QApplication>& app, char* programName) {
    // Qt sees only the program's own name, so no command line can set a toolkit option.
    static int qtArgc = 1;
    static char* qtArgv[] = {programName, nullptr};
    // The fonts are read while the platform connects and until the first text needs them.
    screen::startFontWarmUp();
    const QtMessageHandler previous = qInstallMessageHandler(holdNotes);
    app = std::make_unique<QApplication>(qtArgc, qtArgv);
    qInstallMessageHandler(previous);
    for (const QByteArray& note : std::exchange(heldNotes(), {})) {
        std::fprintf(stderr, "%s\n", note.constData());
    }
    QApplication::setQuitOnLastWindowClosed(false);
}

} // namespace nuvro
