#include "platform/mail/GMimeSupport.h"

#include "platform/mail/MimeText.h"

#include <QFile>
#include <fcntl.h>
#include <mutex>

namespace nuvro::mailcore::gmime {

void init() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

namespace {

// One set of lenient options for every parse; GMime only reads them.
GMimeParserOptions* parserOptions() {
    static GMimeParserOptions* const options = [] {
        init();
        GMimeParserOptions* o = g_mime_parser_options_new();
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

GMimeMessage* parseMessage(const QByteArray& raw, bool headersOnly) {
    // Only the parser's copy of the headers changes; the message keeps its bytes.
    const qsizetype end = mimetext::headerEnd(raw);
    const QByteArray headers = mimetext::joinBase64Words(end < 0 ? raw : raw.left(end));
    const QByteArrayView body = end < 0 || headersOnly ? QByteArrayView() : QByteArrayView(raw).sliced(end);
    GByteArray* bytes = g_byte_array_sized_new(static_cast<guint>(headers.size() + body.size()));
    g_byte_array_append(bytes, reinterpret_cast<const guint8*>(headers.constData()),
                        static_cast<guint>(headers.size()));
    g_byte_array_append(bytes, reinterpret_cast<const guint8*>(body.data()), static_cast<guint>(body.size()));
    Ref<GMimeStream> stream(g_mime_stream_mem_new_with_byte_array(bytes));
    Ref<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
    return g_mime_parser_construct_message(parser.get(), parserOptions());
}

GMimeMessage* parseMessageFile(const QString& path, GMimeStream** stream) {
    init();
    *stream = nullptr;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    *stream = g_mime_stream_fs_new(fd); // owns fd
    Ref<GMimeParser> parser(g_mime_parser_new_with_stream(*stream));
    g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
    g_mime_parser_set_persist_stream(parser.get(), TRUE);
    return g_mime_parser_construct_message(parser.get(), parserOptions());
}

std::optional<std::pair<qint64, qint64>> fileRange(GMimePart* part) {
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    GMimeStream* stream = content != nullptr ? g_mime_data_wrapper_get_stream(content) : nullptr;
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
    QByteArray out(
        static_cast<qsizetype>(g_mime_encoding_outlen(&state, static_cast<size_t>(encoded.size()))),
        Qt::Uninitialized);
    size_t n =
        g_mime_encoding_step(&state, encoded.constData(), static_cast<size_t>(encoded.size()), out.data());
    n += g_mime_encoding_flush(&state, nullptr, 0, out.data() + n);
    out.truncate(static_cast<qsizetype>(n));
    return out;
}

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
    return QByteArray(reinterpret_cast<const char*>(bytes->data), static_cast<qsizetype>(bytes->len));
}

} // namespace nuvro::mailcore::gmime
