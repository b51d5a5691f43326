/*
 * Wraps GMime for reading and writing mail: it starts the library, parses messages from memory or
 * from a file, locates part contents, and converts bytes between their encoded and plain forms.
 * Both parse routes end in parseMessage, which keeps part contents as ranges of the source stream,
 * and contentRange and fileRange later turn those ranges into offsets. The parsing functions
 * return plain pointers that the caller must release, while objects needed only during a call are
 * held in Ref.
 */
#include "platform/mail/GMimeSupport.h"

#include "platform/mail/ArrivingFile.h"
#include "platform/mail/MessageFileStream.h"
#include "platform/mail/MimeText.h"

#include <QFile>
#include <fcntl.h>
#include <mutex>

namespace nuvro::mailcore::gmime {

void init() {
    // Callers that arrive together wait here until the first has finished, so none goes on with
    // GMime half started.
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

namespace {

// One set of lenient options for every parse; GMime only reads them.
GMimeParserOptions* parserOptions() {
    // Built on first use, under the language's guard for local statics, and never freed, so the
    // pointer stays good for the whole process.
    static GMimeParserOptions* const options = [] {
        init();
        GMimeParserOptions* o = g_mime_parser_options_new();
        // The order matters: UTF-8 rejects most text that is not UTF-8, while a single-byte
        // charset accepts nearly any bytes and would hide the other if it came first.
        const char* fallback[] = {"utf-8", "windows-1255", nullptr};
        g_mime_parser_options_set_fallback_charsets(o, fallback);
        g_mime_parser_options_set_address_compliance_mode(o, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_rfc2047_compliance_mode(o, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_parameter_compliance_mode(o, GMIME_RFC_COMPLIANCE_LOOSE);
        return o;
    }();
    return options;
}

} // namespace

GMimeStream* borrowedStream(QByteArrayView bytes) {
    init();
    // The array points into the caller's bytes; GMime only reads through it. It is let go without
    // freeing them once the stream and every part range over it are gone.
    static char empty = 0;
    // An empty view may carry a null pointer, so the array then gets the address of a real byte,
    // with length 0.
    char* data = bytes.isEmpty() ? &empty : const_cast<char*>(bytes.data());
    GByteArray* array =
        g_byte_array_new_take(reinterpret_cast<guint8*>(data), static_cast<gsize>(bytes.size()));
    GMimeStream* stream = g_mime_stream_mem_new_with_byte_array(array);
    // With ownership off, the stream does not free the array itself; the callback attached below
    // does. Leaving both active would free it twice.
    g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(stream), FALSE);
    g_object_set_data_full(G_OBJECT(stream), "nuvro-borrowed", array, [](gpointer borrowed) {
        g_byte_array_free(static_cast<GByteArray*>(borrowed), FALSE);
    });
    return stream;
}

// The caller owns the returned message. The parser is released on return, so the header end must
// be read from it before that.
GMimeMessage* parseMessage(GMimeStream* stream, gint64* headersEnd) {
    Ref<GMimeParser> parser(g_mime_parser_new_with_stream(stream));
    g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
    g_mime_parser_set_persist_stream(parser.get(), TRUE); // contents stay ranges of the stream
    GMimeMessage* message = g_mime_parser_construct_message(parser.get(), parserOptions());
    *headersEnd = message != nullptr ? g_mime_parser_get_headers_end(parser.get()) : -1;
    return message;
}

GMimeMessage* parseJoinedHeaders(QByteArrayView headerBlock) {
    const QByteArray block = headerBlock.toByteArray();
    QByteArray joined = mimetext::joinBase64Words(block);
    // Unchanged text means there was no run to join, so a second parse would gain nothing.
    if (joined == block)
        return nullptr;
    // The blank line closes the header block even when the given block stops without a line end.
    joined += "\n\n";
    // A copy: the parsed headers outlive this block.
    Ref<GMimeStream> stream(
        g_mime_stream_mem_new_with_buffer(joined.constData(), static_cast<size_t>(joined.size())));
    gint64 end = -1;
    return parseMessage(stream.get(), &end);
}

std::optional<std::pair<qsizetype, qsizetype>> contentRange(GMimePart* part, GMimeStream* source) {
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    GMimeStream* stream = content != nullptr ? g_mime_data_wrapper_get_stream(content) : nullptr;
    if (stream == nullptr || !GMIME_IS_STREAM_MEM(stream) || !GMIME_IS_STREAM_MEM(source))
        return std::nullopt;
    const GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
    // A range shares the very array of its source, so comparing the pointers tells a range from a
    // copy, even a copy with equal bytes.
    if (bytes == nullptr || bytes != g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(source)))
        return std::nullopt;
    const gint64 size = static_cast<gint64>(bytes->len);
    const gint64 first = qBound<gint64>(0, stream->bound_start, size);
    // A negative end means the stream runs to the end of the array. With 1000 bytes, a start of
    // 200 and an end of -1, the result is [200, 1000). Clamping to `first` keeps the range from
    // turning negative.
    const gint64 last = stream->bound_end < 0 ? size : qBound<gint64>(first, stream->bound_end, size);
    return std::make_pair(static_cast<qsizetype>(first), static_cast<qsizetype>(last));
}

GMimeMessage* parseMessageFile(const QString& path, std::shared_ptr<const ArrivingFile> arriving,
                               GMimeStream** stream, gint64* headersEnd) {
    init();
    *stream = nullptr;
    *headersEnd = -1;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Even when the file cannot be opened, the call returns only after the writer has finished
        // or given up, as it does on the normal path.
        if (arriving)
            arriving->awaitWhole();
        return nullptr;
    }
    *stream = messageFileStream(fd, arriving); // owns fd
    // *stream is already set here, so the caller receives it even when the result is nullptr;
    // nothing in this function releases it.
    GMimeMessage* message = parseMessage(*stream, headersEnd);
    // A parse that stops early (no header block) leaves the rest of the file still to come.
    if (arriving)
        arriving->awaitWhole();
    return message;
}

std::optional<std::pair<qint64, qint64>> fileRange(GMimePart* part) {
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    GMimeStream* stream = content != nullptr ? g_mime_data_wrapper_get_stream(content) : nullptr;
    // An open end (-1) lies below any start and is refused here, unlike in contentRange, because
    // no file size is at hand to replace it.
    if (stream == nullptr || !GMIME_IS_STREAM_FS(stream) || stream->bound_end < stream->bound_start)
        return std::nullopt;
    return std::make_pair(static_cast<qint64>(stream->bound_start), static_cast<qint64>(stream->bound_end));
}

QByteArray decodeTransfer(const QByteArray& encoded, GMimeContentEncoding encoding) {
    if (encoding != GMIME_CONTENT_ENCODING_BASE64 && encoding != GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE &&
        encoding != GMIME_CONTENT_ENCODING_UUENCODE)
        return encoded;
    GMimeEncoding state;
    g_mime_encoding_init_decode(&state, encoding);
    // The length is an upper bound for the decoded bytes, so the buffer starts too large and is
    // cut at the end. The four base64 characters "TWFu" give n = 3, and the array is truncated to
    // those three bytes.
    QByteArray out(
        static_cast<qsizetype>(g_mime_encoding_outlen(&state, static_cast<size_t>(encoded.size()))),
        Qt::Uninitialized);
    size_t n =
        g_mime_encoding_step(&state, encoded.constData(), static_cast<size_t>(encoded.size()), out.data());
    // The flush writes out what the decoder still holds from an incomplete last group, right after
    // the bytes already produced.
    n += g_mime_encoding_flush(&state, nullptr, 0, out.data() + n);
    out.truncate(static_cast<qsizetype>(n));
    return out;
}

// The stream copies the bytes and the part takes its own reference to the content, so both local
// references can go at the end.
void setContent(GMimePart* part, const QByteArray& bytes) {
    Ref<GMimeStream> stream(
        g_mime_stream_mem_new_with_buffer(bytes.constData(), static_cast<size_t>(bytes.size())));
    Ref<GMimeDataWrapper> content(
        g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part, content.get());
}

QByteArray writeCrlf(GMimeObject* object) {
    GMimeFormatOptions* options = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    Ref<GMimeStream> stream(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(object, options, stream.get());
    g_mime_format_options_free(options);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
    // The array belongs to the stream, which is released on return, so the bytes are copied out
    // first.
    return QByteArray(reinterpret_cast<const char*>(bytes->data), static_cast<qsizetype>(bytes->len));
}

} // namespace nuvro::mailcore::gmime
