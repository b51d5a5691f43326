/*
 * Parses messages on one worker thread while the caller goes on adding them. add queues a message
 * and run stores the result in its slot of m_parsed; take waits for the queue to empty, while
 * discard gives it up. The mutex guards only the queue and m_closed: m_parsed needs no lock
 * because the caller touches it only after the join. Both endings leave m_parsed empty and
 * m_closed set, so no add may follow them.
 */
#include "platform/mail/ParseBeside.h"

namespace nuvro::mailcore {

ParseBeside::ParseBeside(qsizetype count) : m_parsed(static_cast<std::size_t>(count)) {}

ParseBeside::~ParseBeside() {
    discard();
}

void ParseBeside::discard() {
    {
        const std::lock_guard lock(m_mutex);
        m_arrived.clear();
    }
    // The parse under way may be waiting for bytes that will not come.
    for (const auto& file : m_files) {
        file->abandon();
    }
    stop();
    m_files.clear();
    m_parsed.clear();
}

void ParseBeside::add(qsizetype index, const QString& path, const QByteArray& serverId,
                      std::shared_ptr<ArrivingFile> arriving) {
    if (!m_thread.joinable()) {
        m_thread = std::thread([this] { run(); }); // only a fetch that brings messages needs it
    }
    // Kept here too, so that discard can reach a file the worker has already taken; arriving must
    // not be null.
    m_files.push_back(arriving);
    {
        const std::lock_guard lock(m_mutex);
        m_arrived.push_back({index, path, serverId, std::move(arriving)});
    }
    m_wake.notify_one();
}

QList<MailMessage> ParseBeside::take() {
    stop();
    m_files.clear();
    QList<MailMessage> messages;
    messages.reserve(static_cast<qsizetype>(m_parsed.size()));
    for (std::optional<MailMessage>& message : m_parsed) {
        // Slots never filled are skipped: with 0 and 2 filled out of three, two messages come back
        // in that order.
        if (message) {
            messages.append(std::move(*message));
        }
    }
    m_parsed.clear();
    return messages;
}

void ParseBeside::stop() {
    {
        const std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void ParseBeside::run() {
    for (;;) {
        Arrived next;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_closed || !m_arrived.empty(); });
            if (m_arrived.empty()) {
                return; // closed, and all that arrived is parsed
            }
            next = std::move(m_arrived.front());
            m_arrived.pop_front();
        }
        // Runs outside the lock, so add never waits for a parse.
        MailMessage message = MailMessage::fromFile(next.path, next.serverId, std::move(next.arriving));
        message.parse();
        m_parsed[static_cast<std::size_t>(next.index)] = std::move(message);
    }
}

} // namespace nuvro::mailcore
