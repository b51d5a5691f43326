/*
 * Copies the mail server settings into a manager; an empty CA file is not passed on, so the
 * manager keeps what it had.
 */
#include "mail/MailSettings.h"

namespace nuvro::mail {

void applyMailSettings(mailcore::MailManager& mailman, const data::Settings& settings) {
    if (!settings.mailCAFile.isEmpty()) {
        mailman.SetCaFile(settings.mailCAFile);
    }
    mailman.SetPlainLoginHosts(settings.mailAllowPlainLogin);
    mailman.SetTimeouts(settings.mailTimeoutSeconds, settings.mailMinBytesPerSecond);
}

} // namespace nuvro::mail
