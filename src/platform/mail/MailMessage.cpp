#include "platform/mail/MailMessage.h"

namespace nuvro::mailcore {

struct MailMessage::Impl {
    QString charset = QStringLiteral("utf-8");
    QByteArray raw;
};

MailMessage::MailMessage() : d(std::make_unique<Impl>()) {}
MailMessage::~MailMessage() = default;
MailMessage::MailMessage(const MailMessage& other) : d(std::make_unique<Impl>(*other.d)) {}
MailMessage& MailMessage::operator=(const MailMessage& other) {
    if (this != &other)
        *d = *other.d;
    return *this;
}
MailMessage::MailMessage(MailMessage&& other) noexcept : d(std::make_unique<Impl>(std::move(*other.d))) {}
MailMessage& MailMessage::operator=(MailMessage&& other) noexcept {
    *d = std::move(*other.d);
    return *this;
}

MailMessage MailMessage::fromMime(const QByteArray& raw) {
    MailMessage m;
    m.d->raw = raw;
    return m;
}

void MailMessage::SetCharset(const QString& charset) {
    d->charset = charset;
}
QString MailMessage::Charset() const {
    return d->charset;
}
qint32 MailMessage::AddTo(const QString&, const QString&) {
    return 0;
}
void MailMessage::SetFrom(const QString&) {}
void MailMessage::SetSubject(const QString&) {}
void MailMessage::SetHtmlBody(const QString&) {}
void MailMessage::SetBody(const QString&) {}
void MailMessage::SetReadReceipt(bool) {}
QString MailMessage::AddFileAttachment(const QString&) {
    return {};
}
QByteArray MailMessage::toMime() const {
    return d->raw;
}
QString MailMessage::From() const {
    return {};
}
QString MailMessage::FromAddress() const {
    return {};
}
QStringList MailMessage::To() const {
    return {};
}
QString MailMessage::Subject() const {
    return {};
}
QString MailMessage::Body() const {
    return {};
}
QString MailMessage::HtmlBody() const {
    return {};
}
QDateTime MailMessage::Date() const {
    return {};
}
qint32 MailMessage::NumAttachments() const {
    return 0;
}
bool MailMessage::ReadReceiptRequested() const {
    return false;
}
QString MailMessage::Header(const QByteArray&) const {
    return {};
}
qint32 MailMessage::SaveEml(const QString&) const {
    return 0;
}

bool syncFolder(const QString&, QString*) {
    return false;
}

} // namespace nuvro::mailcore
