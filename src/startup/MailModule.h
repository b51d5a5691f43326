#pragma once

#include "platform/error/Error.h"

#include <QString>

namespace nuvro {

// An installation fault, not a failure of the verb: it always reaches start-up.
class MailModuleMissing : public Error {
public:
    using Error::Error;
};

// The mail verbs, from the module beside the program (loaded on first use).
// Throws MailModuleMissing when the module cannot be loaded.
void loadedSendEmails(const QString& sTo, const QString& sFrom, const QString& sSubject, const QString& sBody,
                      const QString& sFile, const QString& bUseHtmlBody, const QString& bRequestReciept);
void loadedGetEmails(const QString& NuvroUser, bool bRTL);
// `--authorize USER`; the exit status.
int loadedAuthorize(const QString& officeUser);

} // namespace nuvro
