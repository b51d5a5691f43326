/*
 * Holds a list of fetched messages, gives checked access to them by index and can reorder them by
 * date. Sorting changes which message an index refers to and replaces the list, so references
 * obtained from GetMessage before a sort must not be used after it.
 */
#include "platform/mail/MailBundle.h"

#include "platform/error/Error.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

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
    // Each date is read once; an invalid one sorts as the earliest, so undated messages come first
    // when ascending.
    std::vector<std::pair<qint64, qsizetype>> keys;
    keys.reserve(static_cast<std::size_t>(m_messages.size()));
    for (qsizetype i = 0; i < m_messages.size(); ++i) {
        const QDateTime date = m_messages.at(i).Date();
        keys.emplace_back(date.isValid() ? date.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(), i);
    }
    // Descending order swaps the operands instead of reversing the result, so equal dates keep
    // their order both ways. Keys 300, 100, 100 at indexes 0, 1, 2 give 1, 2, 0 ascending.
    std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        return ascending != 0 ? a.first < b.first : b.first < a.first;
    });
    QList<MailMessage> sorted;
    sorted.reserve(m_messages.size());
    // Each index occurs once among the keys, so no message is moved from twice.
    for (const auto& key : keys)
        sorted.append(std::move(m_messages[key.second]));
    m_messages = std::move(sorted);
}

} // namespace nuvro::mailcore
