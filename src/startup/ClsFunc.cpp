#include "startup/ClsFunc.h"

#include "common/ActivityLog.h"
#include "common/Globals.h"
#include "platform/error/Error.h"
#include "startup/DecodeCmd.h"
#include "startup/MailModule.h"
#include "startup/VerbTable.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <limits>

namespace nuvro {

ClsFunc::ClsFunc(QString programDir, VerbTargets targets)
    : m_programDir(std::move(programDir)), m_targets(std::move(targets)) {}

void ClsFunc::Init(const QString& sCmd) {
    if (sCmd.isEmpty()) {
        return;
    }
    const QChar first = sCmd.front();
    const QString line = (first >= QLatin1Char('0') && first <= QLatin1Char('9')) ? DecodeCmd(sCmd) : sCmd;

    // Logged before splitting: every line that decodes is on record, called or not.
    WriteLog(QStringLiteral("COMMAND: ") + line, m_programDir);

    QStringList pieces = line.split(QLatin1Char(';'));
    const qsizetype count = pieces.size() - 1;
    if (count > std::numeric_limits<qint16>::max()) {
        // The count would wrap round and could name a verb call the line never asked for.
        throw Error(errnum::Overflow, QStringLiteral("ClsFunc"),
                    QStringLiteral("the command line has %1 arguments, more than can be counted").arg(count));
    }
    FuncName = pieces.takeFirst();
    mParams = std::move(pieces);
    FuncParamCount = static_cast<qint16>(count);
}

QString ClsFunc::GetValue(qint16 Index) const {
    if (Index < 0 || Index >= mParams.size()) {
        throw Error(errnum::SubscriptOutOfRange, QStringLiteral("ClsFunc"),
                    QStringLiteral("there is no argument %1").arg(Index));
    }
    return mParams.at(Index);
}

std::function<void()> ClsFunc::BindCall(const QString& name, const QStringList& args) {
    const Verb* verb = findVerb(name);
    if (!verb) {
        throw Error(errnum::MethodNotSupported, QStringLiteral("ClsFunc"),
                    QStringLiteral("there is no verb named \"%1\"").arg(name));
    }
    QVariantList converted = convertArguments(*verb, args);
    return [this, verb, converted = std::move(converted)] { verb->run(*this, converted); };
}

void ClsFunc::KillLib() {
    // Closing one window may delete another; guarded pointers skip those.
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        windows.append(w);
    }
    for (const QPointer<QWidget>& w : windows) {
        if (w) {
            w->close();
        }
    }
    m_targets.endProcess();
}

void ClsFunc::ShowAlert(bool bRTL, const QString& mMsg, const QString& sSubject, const QString& sHyperLink,
                        qint32 Duration) {
    try {
        globals().gRTL = bRTL;
        m_targets.openAlert(mMsg, sSubject, sHyperLink, Duration);
    } catch (const std::exception&) {
        // The verb ends silently.
    }
}

void ClsFunc::ShowAlarm(const QString& NuvroUser) {
    try {
        globals().gRTL = true;
        globals().gUserName = NuvroUser;
        m_targets.showDueAlarms();
    } catch (const std::exception&) {
        // The verb ends silently; alarm windows opened before the failure stay.
    }
}

void ClsFunc::GetEmails(const QString& NuvroUser, bool bRTL) {
    try {
        m_targets.getEmails(NuvroUser, bRTL);
    } catch (const MailModuleMissing&) {
        throw;
    } catch (const std::exception&) {
        // The verb ends silently.
    }
}

void ClsFunc::SendEmails(const QString& sTo, const QString& sFrom, const QString& sSubject,
                         const QString& sBody, const QString& sFile, const QString& bUseHtmlBody,
                         const QString& bRequestReciept) {
    // Reports its own errors to the user; anything that still escapes reaches start-up.
    m_targets.sendEmails(sTo, sFrom, sSubject, sBody, sFile, bUseHtmlBody, bRequestReciept);
}

} // namespace nuvro
