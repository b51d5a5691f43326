#pragma once

#include <QString>

namespace nuvro {

// The mail verbs, from the module beside the program (loaded on first use).
// Throws nuvro::Error when the module cannot be loaded.
void loadedSendEmails(const QString& sTo, const QString& sFrom, const QString& sSubject, const QString& sBody,
                      const QString& sFile, const QString& bUseHtmlBody, const QString& bRequestReciept);
void loadedGetEmails(const QString& NuvroUser, bool bRTL);

} // namespace nuvro
