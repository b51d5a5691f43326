#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <gmime/gmime.h>
#include <memory>
#include <optional>
#include <utility>

// The few GMime chores the message needs: start-up, object lifetime, parsing and writing.
namespace nuvro::mailcore {
class ArrivingFile;
}

namespace nuvro::mailcore::gmime {

// Starts GMime once per process.
void init();

// Owns one reference to a GObject.
template <typename T> class Ref {
public:
    explicit Ref(T* object = nullptr) : m_object(object) {}
    ~Ref() {
        if (m_object != nullptr)
            g_object_unref(m_object);
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    T* get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object;
};

// A read-only stream over bytes that stay the caller's: nothing is copied, so the bytes must
// outlive the stream and everything parsed from it.
GMimeStream* borrowedStream(QByteArrayView bytes);

// Parses a message from such a stream, leniently; raw 8-bit headers are read as UTF-8 or
// windows-1255. *headersEnd receives where the message's header block ends in the stream (-1 when
// it never ends). Returns nullptr when nothing parses.
GMimeMessage* parseMessage(GMimeStream* stream, gint64* headersEnd);

// GMime 3.2.13 decodes a run of adjacent base64 encoded-words of one charset as one base64 stream
// and stops at the first word's padding, which cuts subjects short. When a header block holds such
// a run, this parses the block again with each run joined into one word (a character split between
// words included); otherwise, nullptr: the message's own headers read right.
GMimeMessage* parseJoinedHeaders(QByteArrayView headerBlock);

// Where a part's content lies in the bytes under `source`, when the part holds it as a range of
// them rather than a copy: [first, second).
std::optional<std::pair<qsizetype, qsizetype>> contentRange(GMimePart* part, GMimeStream* source);

// Parses the structure of a message kept in a file, over a stream of that file: every part's
// content stays a range of the file (persisted), so a large attachment is never read into memory.
// With `arriving`, the file is still being written: the parse follows it, and returns once the
// file is whole (or abandoned). *stream receives the file's stream, which must outlive the
// message; *headersEnd as for parseMessage. nullptr when nothing parses.
GMimeMessage* parseMessageFile(const QString& path, std::shared_ptr<const ArrivingFile> arriving,
                               GMimeStream** stream, gint64* headersEnd);

// Where a part's content lies in the file of parseMessageFile: [first, second), still in its
// transfer encoding; nothing when the part holds a copy instead.
std::optional<std::pair<qint64, qint64>> fileRange(GMimePart* part);

// Undoes a transfer encoding (base64, quoted-printable, uuencode); other bytes come back as given.
QByteArray decodeTransfer(const QByteArray& encoded, GMimeContentEncoding encoding);

// Sets a part's content to these (not yet encoded) bytes.
void setContent(GMimePart* part, const QByteArray& bytes);

// Writes an object in Internet format with CRLF line ends.
QByteArray writeCrlf(GMimeObject* object);

} // namespace nuvro::mailcore::gmime
