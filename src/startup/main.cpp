#include "common/Globals.h"
#include "platform/dataaccess/NuvroJumper.h"
#include "startup/StartUp.h"

#include <QApplication>
#include <QStringList>

int main(int argc, char* argv[]) {
    // The host passes one argument; more are joined by single blanks, as one line.
    QStringList parts;
    for (int i = 1; i < argc; ++i) {
        parts.append(QString::fromLocal8Bit(argv[i]));
    }
    const QString commandLine = parts.join(QLatin1Char(' '));
    if (commandLine.isEmpty()) {
        return 0;
    }
    // Qt sees only the program's own name, so no command line can set a toolkit option.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    int status = nuvro::StartUp(commandLine);
    if (status == nuvro::exitstatus::RunEventLoop) {
        status = QApplication::exec();
    }
    // A database connection still held must close while Qt is still there to close it.
    nuvro::globals().gJumper.reset();
    nuvro::globals().gFunc.reset();
    return status;
}
