#include "mail/MailVerbs.h"

// Placeholder until the mail windows land.
namespace nuvro::mail {
void SendEmails(const QString&, const QString&, const QString&, const QString&, const QString&,
                const QString&, const QString&) {}
void GetEmails(const QString&, bool) {}
} // namespace nuvro::mail
