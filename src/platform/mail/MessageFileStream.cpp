/*
 * Feeds GMime's parser from a block of up to 128 KB in memory, so that its small reads seldom
 * reach the file. streamRead copies from the block and calls fillBlock when the stream position
 * lies outside it; fillBlock first waits for a file still arriving, then reads with pread. The
 * Reading state lives from the GObject's init to its finalize, and messageFileStream puts the
 * descriptor and the arriving file in place before it hands the stream out.
 */
#include "platform/mail/MessageFileStream.h"

#include "platform/mail/ArrivingFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

constexpr gint64 kBlock = 128 * 1024;

struct Reading {
    std::shared_ptr<const nuvro::mailcore::ArrivingFile> arriving;
    std::vector<char> block = std::vector<char>(kBlock);
    gint64 blockStart = 0; // file offset of block[0]
    gint64 blockSize = 0;
};

// A file stream (its substreams, the parts, stay plain file streams) with its own reading.
struct NuvroMessageFileStream {
    // Must stay the first member: GObject casts between this struct and its parent types by
    // address.
    GMimeStreamFs parent;
    // A plain pointer, because GObject allocates the instance as raw memory and runs no C++
    // constructors.
    Reading* reading;
};

struct NuvroMessageFileStreamClass {
    GMimeStreamFsClass parent_class;
};

G_DEFINE_TYPE(NuvroMessageFileStream, nuvro_message_file_stream, GMIME_TYPE_STREAM_FS)

Reading& readingOf(GMimeStream* stream) {
    return *reinterpret_cast<NuvroMessageFileStream*>(stream)->reading;
}

// Fills the block from `at`. false at the end of the file (*ended) or on failure (errno).
bool fillBlock(GMimeStreamFs* fs, Reading& r, gint64 at, bool* ended) {
    gint64 room = kBlock;
    if (r.arriving) {
        const qint64 size = r.arriving->waitBeyond(at);
        if (size < 0) {
            errno = EIO;
            return false;
        }
        if (size <= at) {
            *ended = true;
            return false;
        }
        // Asks only for bytes reported as there: at offset 131072 with size 140000 it reads 8928.
        room = std::min<gint64>(room, size - at);
    }
    ssize_t n = 0;
    do {
        n = ::pread(fs->fd, r.block.data(), static_cast<std::size_t>(room), at);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        *ended = n == 0;
        return false;
    }
    r.blockStart = at;
    r.blockSize = n;
    return true;
}

ssize_t streamRead(GMimeStream* stream, char* buf, size_t len) {
    GMimeStreamFs* fs = GMIME_STREAM_FS(stream);
    if (fs->fd == -1) {
        errno = EBADF;
        return -1;
    }
    gint64 wanted = static_cast<gint64>(len);
    if (stream->bound_end != -1) {
        if (stream->position >= stream->bound_end) {
            return 0;
        }
        wanted = std::min(wanted, stream->bound_end - stream->position);
    }
    Reading& r = readingOf(stream);
    const gint64 at = stream->position;
    // The initial blockSize of 0 sends the first read here; a seek back before the block does the
    // same.
    if (at < r.blockStart || at >= r.blockStart + r.blockSize) {
        bool ended = false;
        if (!fillBlock(fs, r, at, &ended)) {
            if (!ended) {
                return -1;
            }
            fs->eos = TRUE;
            return 0;
        }
    }
    // May give less than asked: at 131000 in a first block of 131072 bytes, a 4096-byte request
    // gets 72, and the next call refills.
    const gint64 n = std::min(wanted, r.blockStart + r.blockSize - at);
    std::memcpy(buf, r.block.data() + (at - r.blockStart), static_cast<std::size_t>(n));
    stream->position += n;
    return static_cast<ssize_t>(n);
}

// A file still arriving has its length once it is whole.
gint64 streamLength(GMimeStream* stream) {
    const Reading& r = readingOf(stream);
    if (stream->bound_end == -1 && r.arriving) {
        const qint64 size = r.arriving->awaitWhole();
        return size < 0 ? -1 : size - stream->bound_start;
    }
    return GMIME_STREAM_CLASS(nuvro_message_file_stream_parent_class)->length(stream);
}

void streamFinalize(GObject* object) {
    // Also drops this stream's hold on the arriving file; the parent's finalize then closes the
    // owned descriptor.
    delete reinterpret_cast<NuvroMessageFileStream*>(object)->reading;
    G_OBJECT_CLASS(nuvro_message_file_stream_parent_class)->finalize(object);
}

void nuvro_message_file_stream_class_init(NuvroMessageFileStreamClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = streamFinalize;
    GMimeStreamClass* stream = GMIME_STREAM_CLASS(klass);
    stream->read = streamRead;
    stream->length = streamLength;
}

void nuvro_message_file_stream_init(NuvroMessageFileStream* self) {
    self->reading = new Reading;
}

} // namespace

namespace nuvro::mailcore::gmime {

GMimeStream* messageFileStream(int fd, std::shared_ptr<const ArrivingFile> arriving) {
    auto* self =
        static_cast<NuvroMessageFileStream*>(g_object_new(nuvro_message_file_stream_get_type(), nullptr));
    g_mime_stream_construct(GMIME_STREAM(self), 0, -1);
    self->parent.fd = fd;
    self->parent.owner = TRUE;
    self->reading->arriving = std::move(arriving);
    return GMIME_STREAM(self);
}

} // namespace nuvro::mailcore::gmime
