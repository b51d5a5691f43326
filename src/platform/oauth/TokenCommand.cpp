/*
 * Gets an access token by running an outside program and reading what it prints. The command line
 * is split into words, the login joins them as the last one, and the child is started, waited for
 * and judged by how it ended before its output is read. Each failure returns at once with a reason
 * and no token.
 */
#include "platform/oauth/TokenCommand.h"

#include <QProcess>

namespace nuvro::oauth {

TokenResult runTokenCommand(const QString& commandLine, const QString& login, int timeoutSeconds) {
    TokenResult result;
    QStringList words = QProcess::splitCommand(commandLine);
    if (words.isEmpty()) {
        result.reason = QStringLiteral("TokenCommand is empty");
        return result;
    }
    const QString program = words.takeFirst();
    // Added after the split, so a login with spaces or quotes stays one argument.
    words.append(login);
    QProcess process;
    // What it says on standard error is its own business (and might hold a token).
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, words, QIODevice::ReadOnly);
    if (!process.waitForStarted(qMax(1, timeoutSeconds) * 1000)) {
        result.reason =
            QStringLiteral("TokenCommand %1 could not be started (%2)").arg(program, process.errorString());
        return result;
    }
    // A program that reads standard input meets its end here instead of waiting for text.
    process.closeWriteChannel();
    if (!process.waitForFinished(qMax(1, timeoutSeconds) * 1000)) {
        process.kill();
        process.waitForFinished(1000);
        result.reason = QStringLiteral("TokenCommand %1 did not finish within %2 seconds")
                            .arg(program)
                            .arg(timeoutSeconds);
        return result;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        result.reason =
            process.exitStatus() == QProcess::NormalExit
                ? QStringLiteral("TokenCommand %1 ended with status %2").arg(program).arg(process.exitCode())
                : QStringLiteral("TokenCommand %1 crashed").arg(program);
        return result;
    }
    const QByteArray output = process.readAllStandardOutput();
    // For empty output split still gives one empty piece, so first() has something to return.
    // Trimming also drops the carriage return of a CRLF line.
    const QString token = QString::fromUtf8(output.split('\n').first()).trimmed();
    if (token.isEmpty()) {
        result.reason = QStringLiteral("TokenCommand %1 printed no token").arg(program);
        return result;
    }
    result.status = TokenResult::Status::Ok;
    result.token = token;
    return result;
}

} // namespace nuvro::oauth
