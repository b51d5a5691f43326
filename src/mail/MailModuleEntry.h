#pragma once

// The entry points of the mail verbs module (NuvroMailVerbs), declared once for both sides: the
// module defines them (MailVerbsModule.cpp) and the program's loader casts the looked-up symbols
// to these very types, so a change on one side that the other lacks does not compile.

#include <QString>
#include <QtGlobal>

extern "C" {

Q_DECL_EXPORT void nuvroSendEmails(const QString& sTo, const QString& sFrom, const QString& sSubject,
                                   const QString& sBody, const QString& sFile, const QString& bUseHtmlBody,
                                   const QString& bRequestReciept);

Q_DECL_EXPORT void nuvroGetEmails(const QString& NuvroUser, bool bRTL);

// `--authorize USER`; returns the exit status.
Q_DECL_EXPORT int nuvroAuthorize(const QString& officeUser);

} // extern "C"

namespace nuvro::mail {

// The names the loader looks up.
inline constexpr char kSendEmailsEntry[] = "nuvroSendEmails";
inline constexpr char kGetEmailsEntry[] = "nuvroGetEmails";
inline constexpr char kAuthorizeEntry[] = "nuvroAuthorize";

} // namespace nuvro::mail
