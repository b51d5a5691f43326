#include "common/Globals.h"
#include "platform/dataaccess/NuvroJumper.h"
#include "startup/ChoosePlatform.h"
#include "startup/MailModule.h"
#include "startup/StartUp.h"
#include "startup/Usage.h"
#include "startup/WindowSystem.h"

#include <QApplication>
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <memory>
#include <string_view>

int main(int argc, char* argv[]) {
    if (const auto answer = nuvro::AnswerToOption(argc, argv)) {
        std::fwrite(answer->data(), 1, answer->size(), stdout);
        return 0;
    }
    if (argc == 3 && std::string_view(argv[1]) == "--authorize") {
        // A user's own command in a terminal: no window, nothing logged.
        QCoreApplication app(argc, argv);
        try {
            return nuvro::loadedAuthorize(QString::fromLocal8Bit(argv[2]));
        } catch (const nuvro::Error& e) {
            std::fprintf(stderr, "NuvroAlerts: %s\n", e.what());
            return nuvro::exitstatus::VerbFailed;
        }
    }
    // The host passes one argument; more are joined by single blanks, as one line.
    QStringList parts;
    for (int i = 1; i < argc; ++i) {
        parts.append(QString::fromLocal8Bit(argv[i]));
    }
    const QString commandLine = parts.join(QLatin1Char(' '));
    if (commandLine.isEmpty()) {
        return 0;
    }
    // The window system starts once the line is on record.
    std::unique_ptr<QApplication> app;
    int status = nuvro::StartUp(commandLine, [&] {
        nuvro::choosePlatform();
        nuvro::startWindowSystem(app, argv[0]);
    });
    if (status == nuvro::exitstatus::RunEventLoop) {
        status = QApplication::exec();
    }
    // A database connection still held must close while Qt is still there to close it.
    nuvro::globals().gJumper.reset();
    nuvro::globals().gFunc.reset();
    return status;
}
