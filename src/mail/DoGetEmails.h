#pragma once

#include "mail/MailWindowHooks.h"

#include <QString>
#include <memory>

namespace nuvro::data {
class NuvroJumper;
}

namespace nuvro::mail {

class EarlyConnection;

// The work of frmEmail once it is in place: downloads the mail of every incoming account of
// gUserName into tblCaseActEmails and a .eml file each under gDirShared, then unloads the window.
// A message leaves the server only once its row and its file are stored durably.
// db: the office database, a connection of the calling thread (none: "Object required");
// early: the connection started while the window slid in, if any.
// May run on a thread other than the window's: what it shows is shown on the window thread, and
// gJumper is released there once the work has run.
void DoGetEmails(MailWindowHooks& window, data::NuvroJumper* db, std::unique_ptr<EarlyConnection> early = {});

inline const QString kGetEmailsErrorPlace = QStringLiteral("GetEmails");

} // namespace nuvro::mail
