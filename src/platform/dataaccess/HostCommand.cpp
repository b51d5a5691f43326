/*
 * Splits a command line into program and arguments and starts it as a detached process, so the
 * caller neither waits for it nor sees its exit code.
 */
#include "platform/dataaccess/HostCommand.h"

#include "platform/dataaccess/AdoErrors.h"
#include "platform/error/Error.h"

#include <QProcess>

namespace nuvro::data {

void runHostCommand(const QString& commandLine, qint32 actId) {
    QStringList words = QProcess::splitCommand(commandLine);
    if (words.isEmpty()) {
        return;
    }
    const QString program = words.takeFirst();
    // With actId 42, "app.exe /open" runs app.exe with the arguments /open and 42.
    words << QString::number(actId);
    if (!QProcess::startDetached(program, words)) {
        throw Error(errnum::FileNotFound, kJumperSource,
                    QStringLiteral("Cannot start the office application's command %1.").arg(program));
    }
}

} // namespace nuvro::data
