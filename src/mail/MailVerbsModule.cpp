// The entry points NuvroAlerts looks up when it loads the mail verbs module.
#include "mail/MailVerbs.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT void nuvroSendEmails(const QString& sTo, const QString& sFrom,
                                              const QString& sSubject, const QString& sBody,
                                              const QString& sFile, const QString& bUseHtmlBody,
                                              const QString& bRequestReciept) {
    nuvro::mail::SendEmails(sTo, sFrom, sSubject, sBody, sFile, bUseHtmlBody, bRequestReciept);
}

extern "C" Q_DECL_EXPORT void nuvroGetEmails(const QString& NuvroUser, bool bRTL) {
    nuvro::mail::GetEmails(NuvroUser, bRTL);
}
