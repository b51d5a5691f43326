#pragma once

#include "platform/dataaccess/Settings.h"
#include "platform/mail/MailManager.h"

namespace nuvro::mail {

// Gives a mail manager what the office's settings say about mail servers: the extra CA file, the
// hosts that may take a clear-text login, and how long a server may keep a session waiting.
void applyMailSettings(mailcore::MailManager& mailman, const data::Settings& settings);

} // namespace nuvro::mail
