#include "common/CloseAppIfIdle.h"

#include "common/Globals.h"
#include "platform/dataaccess/NuvroJumper.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QWidget>
#include <cstdio>

namespace nuvro {

namespace {

// A program's file name on this platform.
QString executableName(const QString& base) {
#ifdef _WIN32
    return base + QStringLiteral(".exe");
#else
    return base;
#endif
}

} // namespace

QString killerFileName() {
    return executableName(QStringLiteral("OrvKillProc"));
}

QString ownImageName() {
    return executableName(QStringLiteral("NuvroAlerts"));
}

void CloseAppIfIdle() {
    const auto windows = QApplication::topLevelWidgets();
    for (const QWidget* w : windows) {
        if (w->isVisible()) {
            return;
        }
    }
    Globals& g = globals();
    g.gFunc.reset();
    g.gJumper.reset();

    // The program goes to the operating system as one unit, never through a shell, so a folder
    // with blanks or shell characters in its name is just a folder.
    QProcess killer;
    killer.setProgram(QDir(g.gDirAppPath).filePath(killerFileName()));
    killer.setArguments({ownImageName()});
    if (!killer.startDetached()) {
        // The run stays alive, hidden; the idle check of the event loop still ends it.
        std::fprintf(stderr, "NuvroAlerts: cannot start the process killer %s: %s\n",
                     qPrintable(QDir::toNativeSeparators(killer.program())),
                     qPrintable(killer.errorString()));
        std::fflush(stderr);
    }
}

} // namespace nuvro
