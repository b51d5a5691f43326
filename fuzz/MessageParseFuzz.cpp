// The message parse on any bytes a server may send: nothing may crash, and the body read from the
// received bytes must equal what a full parse of the message decodes.
#include "platform/mail/MailMessage.h"

#include <QByteArray>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using nuvro::mailcore::MailMessage;
    const QByteArray raw(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const MailMessage message = MailMessage::fromMime(raw);
    const QString body = message.Body();
    (void)message.From();
    (void)message.FromAddress();
    (void)message.To();
    (void)message.Subject();
    (void)message.HtmlBody();
    (void)message.Date();
    (void)message.NumAttachments();
    (void)message.Header("Content-Type");
    if (body != nuvro::mailcore::bodyByFullParse(raw)) {
        std::fprintf(stderr, "the body read from the received bytes differs from a full parse\n");
        std::abort();
    }
    return 0;
}
