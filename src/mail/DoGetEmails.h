#pragma once

#include "mail/MailWindowHooks.h"

#include <QString>

namespace nuvro::mail {

// The work of frmEmail once it is in place: downloads the mail of every incoming account of
// gUserName into tblCaseActEmails and a .eml file each under gDirShared, then unloads the window.
// A message leaves the server only once its row and its file are stored durably.
void DoGetEmails(MailWindowHooks& window);

inline const QString kGetEmailsErrorPlace = QStringLiteral("GetEmails");

} // namespace nuvro::mail
