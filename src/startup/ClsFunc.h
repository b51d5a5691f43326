#pragma once

#include "startup/VerbTargets.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace nuvro {

// The command surface: the parsed command line and the verbs it can name.
class ClsFunc {
public:
    // programDir: where the activity log is written (empty: the running program's folder).
    explicit ClsFunc(QString programDir = {}, VerbTargets targets = VerbTargets::real());

    QString FuncName;
    qint16 FuncParamCount = 0;

    // Decodes a line that starts with a digit, logs it, then splits it at ";" into the verb
    // name and its arguments. An empty line changes nothing. Throws nuvro::Error when the
    // encoding is bad (nothing logged), the log cannot be written, or there are more
    // arguments than FuncParamCount can count.
    void Init(const QString& sCmd);

    // The argument at Index, counted from 0; throws nuvro::Error (subscript out of range) outside.
    QString GetValue(qint16 Index) const;

    // Finds the verb by name (letter case ignored), checks the count and converts the texts;
    // throws nuvro::Error if any of that fails, before the verb runs. Calling the result runs it.
    std::function<void()> BindCall(const QString& name, const QStringList& args);
    void CallByName(const QString& name, const QStringList& args) { BindCall(name, args)(); }

    // The verbs.
    void KillLib();
    void ShowAlert(bool bRTL, const QString& mMsg, const QString& sSubject = {},
                   const QString& sHyperLink = {}, qint32 Duration = 300);
    void ShowAlarm(const QString& NuvroUser);
    void GetEmails(const QString& NuvroUser, bool bRTL);
    void SendEmails(const QString& sTo, const QString& sFrom, const QString& sSubject = {},
                    const QString& sBody = {}, const QString& sFile = {},
                    const QString& bUseHtmlBody = QStringLiteral("False"),
                    const QString& bRequestReciept = QStringLiteral("False"));

private:
    QStringList mParams;
    QString m_programDir;
    VerbTargets m_targets;
};

} // namespace nuvro
