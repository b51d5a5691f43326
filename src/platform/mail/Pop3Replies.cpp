#include "platform/mail/Pop3Replies.h"

#include <QByteArrayView>
#include <cstring>

namespace nuvro::mailcore {

namespace {

// Large enough that one read takes what a TLS record or two carries.
constexpr qsizetype kBufferSize = 256 * 1024;

} // namespace

Pop3Replies::Pop3Replies(Source source) : m_source(std::move(source)) {
    m_buffer.resize(kBufferSize);
}

bool Pop3Replies::need(qsizetype count) {
    while (available() < count) {
        if (m_pos > 0) {
            // Unread bytes move to the front, so the free room is all at the end.
            std::memmove(m_buffer.data(), unread(), static_cast<std::size_t>(available()));
            m_end -= m_pos;
            m_pos = 0;
        }
        if (m_end == m_buffer.size())
            m_buffer.resize(m_buffer.size() * 2); // a line longer than the buffer
        const qint64 got = m_source(m_buffer.data() + m_end, m_buffer.size() - m_end);
        if (got <= 0)
            return false;
        m_end += static_cast<qsizetype>(got);
    }
    return true;
}

std::optional<QByteArray> Pop3Replies::statusLine() {
    m_statusTooLong = false;
    qsizetype scanned = 0;
    for (;;) {
        const void* lf =
            std::memchr(unread() + scanned, '\n', static_cast<std::size_t>(available() - scanned));
        if (lf != nullptr) {
            const qsizetype length = static_cast<const char*>(lf) - unread();
            QByteArray line(unread(), length);
            m_pos += length + 1;
            if (line.endsWith('\r'))
                line.chop(1);
            return line;
        }
        scanned = available();
        if (scanned >= kMaxStatusLine) {
            m_statusTooLong = true;
            return std::nullopt;
        }
        if (!need(available() + 1))
            return std::nullopt;
    }
}

Pop3Replies::Outcome Pop3Replies::data(QByteArray& out, const Progress& progress, qint64 maxBytes) {
    return data(
        [&out](QByteArrayView piece) {
            out.append(piece);
            return true;
        },
        progress, maxBytes);
}

Pop3Replies::Outcome Pop3Replies::data(const Sink& sink, const Progress& progress, qint64 maxBytes) {
    bool lineStart = true;
    qsizetype lineLength = 0; // of the line being taken, so far
    qint64 total = 0;
    for (;;) {
        if (!need(1))
            return Outcome::Ended;
        if (lineStart) {
            lineStart = false;
            // A lone "." ends the data; any other leading dot was doubled by the server.
            if (*unread() != '.')
                continue;
            if (!need(2))
                return Outcome::Ended;
            if (unread()[1] == '\n') {
                m_pos += 2;
                return Outcome::Complete;
            }
            if (unread()[1] == '\r') {
                if (!need(3))
                    return Outcome::Ended;
                if (unread()[2] == '\n') {
                    m_pos += 3;
                    return Outcome::Complete;
                }
            }
            ++m_pos;
            continue;
        }
        // Takes whole runs of lines at once, up to a line that starts with a dot or the end of
        // what has arrived.
        const char* const base = m_buffer.constData();
        qsizetype scan = m_pos;
        while (scan < m_end) {
            const void* lf = std::memchr(base + scan, '\n', static_cast<std::size_t>(m_end - scan));
            if (lf == nullptr) {
                scan = m_end;
                break;
            }
            scan = static_cast<const char*>(lf) - base + 1;
            if (scan == m_end || base[scan] == '.') {
                lineStart = true;
                break;
            }
        }
        const qsizetype taken = scan - m_pos;
        // Lines that start and end within the buffer are shorter than it; only the one carried
        // over from the last piece, or still open at the end of this one, can grow long.
        const QByteArrayView piece(unread(), taken);
        const qsizetype firstLf = piece.indexOf('\n');
        if (firstLf < 0) {
            lineLength += taken;
        } else {
            if (lineLength + firstLf > kMaxDataLine)
                return Outcome::LineTooLong;
            lineLength = taken - piece.lastIndexOf('\n') - 1;
        }
        if (lineLength > kMaxDataLine)
            return Outcome::LineTooLong;
        if (total + taken > maxBytes)
            return Outcome::TooLarge;
        total += taken;
        if (!sink(piece))
            return Outcome::Cancelled;
        m_pos = scan;
        if (progress && !progress(taken))
            return Outcome::Cancelled;
    }
}

} // namespace nuvro::mailcore
