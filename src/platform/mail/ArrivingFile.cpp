/*
 * Lets readers sleep on a condition variable until a writer reports progress or the end. Each
 * change is made under the mutex and then wakes the waiters, which test their own condition again.
 */
#include "platform/mail/ArrivingFile.h"

namespace nuvro::mailcore {

void ArrivingFile::grew(qint64 size) {
    {
        const std::lock_guard lock(m_mutex);
        m_size = size;
    }
    m_changed.notify_all();
}

void ArrivingFile::whole() {
    {
        const std::lock_guard lock(m_mutex);
        if (m_state == State::Arriving) {
            m_state = State::Whole;
        }
    }
    m_changed.notify_all();
}

void ArrivingFile::abandon() {
    {
        const std::lock_guard lock(m_mutex);
        // Only a file still arriving can be abandoned; once whole it stays so.
        if (m_state == State::Arriving) {
            m_state = State::Abandoned;
        }
    }
    m_changed.notify_all();
}

qint64 ArrivingFile::waitBeyond(qint64 offset) const {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_size > offset || m_state != State::Arriving; });
    // A complete file of 100 bytes answers 100 to offset 100; a size not above the offset means
    // the end.
    return m_state == State::Abandoned ? -1 : m_size;
}

qint64 ArrivingFile::awaitWhole() const {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_state != State::Arriving; });
    return m_state == State::Abandoned ? -1 : m_size;
}

} // namespace nuvro::mailcore
