#include "platform/mail/MailBundle.h"

#include "platform/common/Error.h"

#include <algorithm>
#include <limits>

namespace nuvro::mailcore {

const MailMessage& MailBundle::GetMessage(qint32 index) const {
    if (index < 0 || index >= m_messages.size()) {
        throw Error(errnum::SubscriptOutOfRange, QStringLiteral("MailBundle"),
                    QStringLiteral("Message index %1 is outside the bundle of %2 messages")
                        .arg(index)
                        .arg(m_messages.size()));
    }
    return m_messages.at(index);
}

void MailBundle::SortByDate(qint32 ascending) {
    // An invalid date sorts as the earliest, so undated messages come first when ascending.
    auto key = [](const MailMessage& m) {
        const QDateTime date = m.Date();
        return date.isValid() ? date.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    };
    std::stable_sort(m_messages.begin(), m_messages.end(), [&](const MailMessage& a, const MailMessage& b) {
        return ascending != 0 ? key(a) < key(b) : key(b) < key(a);
    });
}

} // namespace nuvro::mailcore
