#pragma once

#include <QString>

namespace nuvro::mail {

// The bodies of the two mail verbs: each opens its progress window, which does the work once in place.
void SendEmails(const QString& sTo, const QString& sFrom, const QString& sSubject, const QString& sBody,
                const QString& sFile, const QString& bUseHtmlBody, const QString& bRequestReciept);
void GetEmails(const QString& NuvroUser, bool bRTL);

} // namespace nuvro::mail
