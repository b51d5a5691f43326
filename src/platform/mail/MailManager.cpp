#include "platform/mail/MailManager.h"

#include "platform/common/Error.h"

namespace nuvro::mailcore {

struct MailManager::Impl {
    QString lastError;
};

MailManager::MailManager() : d(std::make_unique<Impl>()) {}
MailManager::~MailManager() = default;

void MailManager::SetSmtpHost(const QString&) {}
void MailManager::SetSmtpPort(qint32) {}
void MailManager::SetSmtpUsername(const QString&) {}
void MailManager::SetSmtpPassword(const QString&) {}
void MailManager::SetSmtpSsl(bool) {}
void MailManager::SetStartTls(bool) {}
void MailManager::SetPopHost(const QString&) {}
void MailManager::SetPopUsername(const QString&) {}
void MailManager::SetPopPassword(const QString&) {}
void MailManager::SetCaFile(const QString&) {}
void MailManager::OnSendPercentDone(PercentDoneHandler) {}
void MailManager::OnReadPercentDone(PercentDoneHandler) {}
qint32 MailManager::SendEmail(const MailMessage&) {
    return 0;
}
qint32 MailManager::VerifyPopLogin() {
    return 0;
}
qint32 MailManager::GetMailboxCount() {
    return -1;
}
MailBundle MailManager::FetchAll() {
    throw Error(errnum::MethodNotSupported, QStringLiteral("MailManager"),
                QStringLiteral("Not available yet"));
}
qint32 MailManager::DeleteFetched() {
    return 0;
}
void MailManager::EndPopSession() {}
QString MailManager::LastErrorText() const {
    return d->lastError;
}

} // namespace nuvro::mailcore
