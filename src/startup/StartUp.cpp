/*
 * Takes one command line from decoding to an exit status. Init decodes and logs the line, then the
 * window system starts, the database is checked, and the verb is bound and called. A failed Init,
 * database check, binding or call returns its own status through fail, and the steps after it do
 * not run.
 */
#include "startup/StartUp.h"

#include "common/ActivityLog.h"
#include "common/Globals.h"
#include "platform/dataaccess/NuvroJumper.h"
#include "platform/error/Error.h"
#include "popups/OpenAlert.h"
#include "startup/ClsFunc.h"

#include <cstdio>
#include <memory>

namespace nuvro {

namespace {

// One line on standard error; the host application's own log picks it up.
int fail(int status, QString what) {
    // The pair goes first, so that a Windows line end becomes one blank and not two.
    what.replace(QLatin1String("\r\n"), QLatin1String(" "));
    what.replace(QLatin1Char('\n'), QLatin1Char(' '));
    what.replace(QLatin1Char('\r'), QLatin1Char(' '));
    std::fprintf(stderr, "NuvroAlerts: %s\n", what.toLocal8Bit().constData());
    std::fflush(stderr);
    return status;
}

} // namespace

int StartUp(const QString& commandLine, const StartWindowSystem& startWindowSystem) {
    return StartUp(commandLine, QString(), VerbTargets::real(), startWindowSystem);
}

int StartUp(const QString& commandLine, const QString& programDir, VerbTargets targets,
            const StartWindowSystem& startWindowSystem) {
    if (commandLine.isEmpty()) {
        return exitstatus::Ok;
    }
    Globals& g = globals();
    auto func = std::make_shared<ClsFunc>(programDir, std::move(targets));
    g.gFunc = func;
    // Its destructor runs on every way out, exceptions included, so the global reference to
    // ClsFunc ends with this call.
    struct ReleaseFunc {
        ~ReleaseFunc() { globals().gFunc.reset(); }
    } releaseFunc;

    try {
        func->Init(commandLine);
    } catch (const Error& e) {
        return fail(e.number() == kLogAccessError ? exitstatus::LogNotWritable : exitstatus::BadCommandLine,
                    e.description());
    }

    if (startWindowSystem) {
        startWindowSystem();
    }

    // Proves the database is reachable and names the office folder; verbs open their own. A
    // database that exists whole is only looked at, read-only.
    auto jumper = std::make_unique<data::NuvroJumper>(programDir);
    jumper->InitForCheck();
    if (jumper->SilentDataConnectError()) {
        const QString why = jumper->ConnectErrorText();
        const QString line = QStringLiteral("the office database cannot be reached") +
                             (why.isEmpty() ? QString() : QStringLiteral(": ") + why);
        // The office's administrator finds the reason in the activity log too.
        try {
            // A log failure is swallowed here, so the caller still gets NoDatabase as the status.
            WriteLog(QStringLiteral("NuvroAlerts: ") +
                         QString(line).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                     programDir);
        } catch (const Error&) {
        }
        return fail(exitstatus::NoDatabase, line);
    }
    // Set before any verb runs, since the jumper itself is gone once this function returns.
    g.gDirAppPath = jumper->bSettings().DirAppPath;

    QStringList args;
    for (qint16 k = 0; k < func->FuncParamCount; ++k) {
        args.append(func->GetValue(k));
    }
    // With no arguments, or more than seven, nothing is bound or called and control goes on to the
    // final return.
    if (func->FuncParamCount >= 1 && func->FuncParamCount <= 7) {
        std::function<void()> call;
        // Binding and calling are caught apart: "ShowAlert;maybe;Hi" fails while its arguments are
        // converted and ends with 2, while an error thrown by the running verb ends with 1.
        try {
            call = func->BindCall(func->FuncName, args);
        } catch (const Error& e) {
            return fail(exitstatus::BadCommandLine, e.description());
        }
        try {
            call();
        } catch (const std::exception& e) {
            return fail(exitstatus::VerbFailed, QString::fromUtf8(e.what()));
        }
    }
    jumper.reset();
    // Open pop-ups need events to go on, so the caller gets RunEventLoop (-1) and not a real exit
    // status.
    return popups::anyPopupActive() ? exitstatus::RunEventLoop : exitstatus::Ok;
}

} // namespace nuvro
