#pragma once

#include "platform/mail/MailMessage.h"

#include <QList>

namespace nuvro::mailcore {

// The messages one fetch brought from the server, in the server's order until sorted.
class MailBundle {
public:
    MailBundle() = default;
    explicit MailBundle(QList<MailMessage> messages) : m_messages(std::move(messages)) {}

    qint32 MessageCount() const { return static_cast<qint32>(m_messages.size()); }
    // The message at a 0-based index. Throws nuvro::Error (subscript out of range) past the end.
    const MailMessage& GetMessage(qint32 index) const;
    // Orders the messages by their Date header: ascending when the argument is non-zero.
    // Messages without a date come first; equal dates keep their order.
    void SortByDate(qint32 ascending);

private:
    QList<MailMessage> m_messages;
};

} // namespace nuvro::mailcore
