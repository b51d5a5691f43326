#pragma once

#include <QString>
#include <QStringList>

namespace nuvro::mail {

// The recipients of sTo: split at ";" after one ";" is appended, the last piece dropped, each trimmed.
// So "a; b" gives a and b, "a;" gives a and an empty address, "" gives one empty address.
QStringList recipientAddresses(const QString& sTo);

// The attachment paths of sFile, split at ";" and kept untrimmed; an empty sFile gives none.
QStringList attachmentPaths(const QString& sFile);

// What SendEmails keeps for the window's work routine.
struct SendRequest {
    QString sTo;
    QString sSubject;
    QString sBody;
    QString sFile;
    bool bUseHtmlBody = false;
    bool bRequestReciept = false;
};

} // namespace nuvro::mail
