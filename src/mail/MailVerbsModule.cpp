// The entry points NuvroAlerts looks up when it loads the mail verbs module.
#include "mail/AuthorizeUser.h"
#include "mail/MailModuleEntry.h"
#include "mail/MailVerbs.h"

void nuvroSendEmails(const QString& sTo, const QString& sFrom, const QString& sSubject, const QString& sBody,
                     const QString& sFile, const QString& bUseHtmlBody, const QString& bRequestReciept) {
    nuvro::mail::SendEmails(sTo, sFrom, sSubject, sBody, sFile, bUseHtmlBody, bRequestReciept);
}

void nuvroGetEmails(const QString& NuvroUser, bool bRTL) {
    nuvro::mail::GetEmails(NuvroUser, bRTL);
}

int nuvroAuthorize(const QString& officeUser) {
    return nuvro::mail::AuthorizeUser(officeUser);
}
