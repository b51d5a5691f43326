#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <functional>
#include <optional>

namespace nuvro::mailcore {

// Reads POP3 replies off the byte stream of one session: status lines, and the data of a
// multi-line reply up to its terminating "." line with the dot-stuffing undone. Keeps what it read
// past a reply for the next one, so replies to pipelined commands can follow each other closely.
// Every line and every reply has a ceiling, so a server that never ends a line or a reply cannot
// make this side hold more than that.
class Pop3Replies {
public:
    // Reads at most `room` bytes into `into`: the count read, 0 when the stream ended, -1 when it
    // failed. May block until something arrives.
    using Source = std::function<qint64(char* into, qint64 room)>;
    // Sees the size of each piece of data as it is taken; false cancels.
    using Progress = std::function<bool(qint64 bytes)>;
    // Takes each piece of data as it arrives, so a large reply need never be held whole; false
    // cancels.
    using Sink = std::function<bool(QByteArrayView piece)>;

    // RFC 1939 allows 512 octets for a status line; servers that add more text get eight times that.
    static constexpr qsizetype kMaxStatusLine = 4096;
    // Lines of a message should stay under 1000 octets (RFC 5322); some mailers write an attachment
    // as one line, so a data line may be far longer, but not without end.
    static constexpr qsizetype kMaxDataLine = 16 * 1024 * 1024;

    enum class Outcome { Complete, Ended, Cancelled, LineTooLong, TooLarge };

    explicit Pop3Replies(Source source);

    // The next status line ("+OK ..." or "-ERR ..."), without its line end; nothing when the
    // stream ended or failed before a whole line came, or the line passed kMaxStatusLine
    // (then statusTooLong() is true).
    std::optional<QByteArray> statusLine();
    bool statusTooLong() const { return m_statusTooLong; }
    // Appends the data that follows a positive multi-line status line to `out`, line ends as
    // sent, without the terminating line. Gives up (LineTooLong, TooLarge) once a line passes
    // kMaxDataLine or the data passes maxBytes.
    Outcome data(QByteArray& out, const Progress& progress = {}, qint64 maxBytes = kMaxDataLine);
    // The same, with the data handed to `sink` piece by piece instead of appended.
    Outcome data(const Sink& sink, const Progress& progress = {}, qint64 maxBytes = kMaxDataLine);

private:
    // Makes at least `count` unread bytes available; false when the stream ends first.
    bool need(qsizetype count);
    const char* unread() const { return m_buffer.constData() + m_pos; }
    qsizetype available() const { return m_end - m_pos; }

    Source m_source;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    qsizetype m_end = 0;
    bool m_statusTooLong = false;
};

} // namespace nuvro::mailcore
