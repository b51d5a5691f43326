#pragma once

#include <QtGlobal>
#include <condition_variable>
#include <mutex>

namespace nuvro::mailcore {

// How much of a file that one thread is writing is there yet, for a reader on another thread
// that follows the writing.
class ArrivingFile {
public:
    // Writer: the first `size` bytes are in the file.
    void grew(qint64 size);
    // Writer: the file is complete.
    void whole();
    // The file will never be complete (the download failed); readers stop waiting.
    void abandon();

    // Waits until the file holds more than `offset` bytes or is complete, and gives its size then;
    // -1 once it is abandoned.
    qint64 waitBeyond(qint64 offset) const;
    // Waits until the file is complete and gives its size; -1 once it is abandoned.
    qint64 awaitWhole() const;

private:
    enum class State { Arriving, Whole, Abandoned };

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    qint64 m_size = 0;
    State m_state = State::Arriving;
};

} // namespace nuvro::mailcore
