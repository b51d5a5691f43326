#pragma once

#include "mail/MailWindowHooks.h"
#include "mail/SendArguments.h"

namespace nuvro::data {
class NuvroJumper;
}

namespace nuvro::mail {

// The work of frmSendEmail once it is in place: reads gUserName's outgoing account through db (a
// connection of the calling thread; none: "Object required"), sends the one message and unloads
// the window. Every end unloads the window, the two warnings and an error too (an error is shown
// in the error report). May run on a thread other than the window's: what it shows is shown on
// the window thread.
void DoSendEmail(MailWindowHooks& window, const SendRequest& request, data::NuvroJumper* db);

// The texts the routine shows.
namespace texts {
inline const QString kNoPassword = QStringLiteral("סיסמה לשליחת מייל שגוייה. לא ניתן לשלוח מיילים");
inline const QString kNoServer = QStringLiteral("שרת שליחת מייל שגוי. לא ניתן לשלוח מיילים");
inline const QString kSendErrorPlace = QStringLiteral("SendEmails");
} // namespace texts

} // namespace nuvro::mail
