#pragma once

#include "mail/MailWindowHooks.h"

#include <QString>
#include <memory>

namespace nuvro::mail {

class EarlyConnection;

// The work of frmEmail once it is in place: downloads the mail of every incoming account of
// gUserName into tblCaseActEmails and a .eml file each under gDirShared, then unloads the window.
// A message leaves the server only once its row and its file are stored durably.
// early: the connection started while the window slid in, if any.
void DoGetEmails(MailWindowHooks& window, std::unique_ptr<EarlyConnection> early = {});

inline const QString kGetEmailsErrorPlace = QStringLiteral("GetEmails");

} // namespace nuvro::mail
