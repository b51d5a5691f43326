#include "platform/mail/MailMessage.h"

#include "platform/clock/Clock.h"
#include "platform/mail/GMimeSupport.h"
#include "platform/mail/MimeText.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMimeDatabase>
#include <QPair>
#include <QRegularExpression>
#include <QUuid>
#include <algorithm>
#include <filesystem>
#include <optional>

namespace nuvro::mailcore {

namespace {

struct Attachment {
    QString fileName;
    QByteArray mimeType; // "type/subtype"
    QByteArray data;
};
struct PartText {
    QByteArray bytes;
    // When rawFrom >= 0, the text is the received message's bytes [rawFrom, rawTo) instead.
    qsizetype rawFrom = -1;
    qsizetype rawTo = -1;
    QByteArray charset;
    // A message kept in a file: the part's bytes [fileFrom, fileTo) there, in their transfer
    // encoding, read only when the text is asked for.
    qint64 fileFrom = -1;
    qint64 fileTo = -1;
    GMimeContentEncoding encoding = GMIME_CONTENT_ENCODING_DEFAULT;

    QString text(const std::optional<QByteArray>& raw, const QString& file = {}) const {
        QByteArray source = rawFrom >= 0 && raw
                                ? QByteArray::fromRawData(raw->constData() + rawFrom, rawTo - rawFrom)
                                : bytes;
        if (fileFrom >= 0) {
            QFile in(file);
            if (!in.open(QIODevice::ReadOnly) || !in.seek(fileFrom))
                return QLatin1String("");
            source = gmime::decodeTransfer(in.read(fileTo - fileFrom), encoding);
        }
        const QString decoded = mimetext::decode(source, charset);
        return decoded.isNull() ? QLatin1String("") : decoded;
    }
};

// What the readers show, taken once from the parsed message.
struct ParsedView {
    QString from;
    QString fromAddress;
    QStringList to;
    QString subject;
    // The body as its part carries it (transfer encoding undone), turned into text only when read:
    // a fetch keeps many messages, and their text at two bytes a character would double that.
    std::optional<PartText> plainBody;
    std::optional<PartText> htmlBody;
    QDateTime date;
    qint32 attachments = 0;
    // Lower-case name and value as it stands (unfolded); decoded only when asked for, as few are.
    QList<QPair<QByteArray, QByteArray>> headers;
};

QString utf8(const char* text) {
    return text == nullptr ? QString() : QString::fromUtf8(text);
}

QStringList mailboxes(InternetAddressList* list) {
    QStringList out;
    if (list == nullptr)
        return out;
    const int n = internet_address_list_length(list);
    for (int i = 0; i < n; ++i) {
        InternetAddress* address = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_MAILBOX(address))
            out.append(utf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address))));
        else if (INTERNET_ADDRESS_IS_GROUP(address))
            out += mailboxes(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)));
    }
    return out;
}

// A display name as it must stand before "<address>" to read back as the same name: in quotes,
// with quotes and backslashes escaped, when it holds any of the address syntax's specials.
QString displayName(const QString& name) {
    static const QString specials = QStringLiteral("()<>[]:;@\\,.\"");
    bool quote = false;
    for (QChar ch : name)
        quote = quote || specials.contains(ch) || ch.unicode() < 0x20 || ch.unicode() == 0x7f;
    if (!quote)
        return name;
    QString escaped = name;
    escaped.replace(u'\\', QLatin1String("\\\\")).replace(u'"', QLatin1String("\\\""));
    return u'"' + escaped + u'"';
}

QString addressText(InternetAddress* address);

QString addressListText(InternetAddressList* list) {
    QStringList parts;
    const int n = list != nullptr ? internet_address_list_length(list) : 0;
    for (int i = 0; i < n; ++i)
        parts.append(addressText(internet_address_list_get_address(list, i)));
    return parts.join(QLatin1String(", "));
}

// "Name <address>", or the address alone; a group as "Name: members;".
QString addressText(InternetAddress* address) {
    const QString name = displayName(utf8(internet_address_get_name(address)));
    if (INTERNET_ADDRESS_IS_GROUP(address)) {
        const QString members =
            addressListText(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)));
        return name + u':' + (members.isEmpty() ? QString() : u' ' + members) + u';';
    }
    const QString addr = utf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address)));
    return name.isEmpty() ? addr : name + QLatin1String(" <") + addr + u'>';
}

// A sender whose address is empty ("MAILER DAEMON <>", as bounces come) is no mailbox to GMime;
// its display name is still the sender's only name.
QString emptyAddressSender(const char* rawValue) {
    static const QRegularExpression form(QStringLiteral(R"(^\s*(.*?)\s*<\s*>\s*$)"),
                                         QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = form.match(utf8(rawValue));
    if (!match.hasMatch())
        return {};
    gchar* decoded = g_mime_utils_header_decode_phrase(nullptr, match.captured(1).toUtf8().constData());
    QString name = utf8(decoded).trimmed();
    g_free(decoded);
    if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"')) {
        QString plain;
        for (qsizetype i = 1; i + 1 < name.size(); ++i) {
            if (name.at(i) == u'\\' && i + 2 < name.size())
                ++i;
            plain += name.at(i);
        }
        name = plain;
    }
    return name.isEmpty() ? QStringLiteral("<>") : displayName(name) + QLatin1String(" <>");
}

QByteArray decodedContent(GMimePart* part) {
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (content == nullptr)
        return {};
    // Decoding never makes the content longer, so one allocation of its size is enough.
    const gint64 encodedSize = g_mime_stream_length(g_mime_data_wrapper_get_stream(content));
    gmime::Ref<GMimeStream> stream(g_mime_stream_mem_new_with_byte_array(
        g_byte_array_sized_new(static_cast<guint>(qMax<gint64>(encodedSize, 0)))));
    g_mime_data_wrapper_write_to_stream(content, stream.get());
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
    return QByteArray(reinterpret_cast<const char*>(bytes->data), static_cast<qsizetype>(bytes->len));
}

bool decodedAsIs(GMimeContentEncoding encoding) {
    return encoding == GMIME_CONTENT_ENCODING_DEFAULT || encoding == GMIME_CONTENT_ENCODING_7BIT ||
           encoding == GMIME_CONTENT_ENCODING_8BIT || encoding == GMIME_CONTENT_ENCODING_BINARY;
}

// A file name may hold any byte but "/" and NUL, line ends included, and GMime writes a plain
// ASCII name as it is, so such a name could end the header line and add headers of its own. A
// name with a control character goes out percent-encoded (RFC 2231) instead.
void setFileName(GMimePart* part, const QString& name) {
    g_mime_part_set_filename(part, name.toUtf8().constData());
    if (std::none_of(name.cbegin(), name.cend(),
                     [](QChar ch) { return ch.unicode() < 0x20 || ch.unicode() == 0x7f; }))
        return;
    GMimeObject* object = GMIME_OBJECT(part);
    GMimeHeaderList* headers = g_mime_object_get_header_list(object);
    const QByteArray encoded = mimetext::rfc2231Value(name);
    gchar* type = g_mime_content_type_get_mime_type(g_mime_object_get_content_type(object));
    g_mime_header_set_raw_value(g_mime_header_list_get_header(headers, "Content-Type"),
                                (' ' + QByteArray(type) + "; name*=" + encoded + '\n').constData());
    g_free(type);
    g_mime_header_set_raw_value(g_mime_header_list_get_header(headers, "Content-Disposition"),
                                (" attachment; filename*=" + encoded + '\n').constData());
}

// Where a part's text comes from: a range of the received bytes (received: their stream), a range
// of the message's file (inFile), or else a decoded copy.
struct Walk {
    GMimeStream* received = nullptr;
    bool inFile = false;
    // The first inline text part that carries a file name (plain preferred): the body when no
    // other text part is. counted: it was counted as an attachment.
    std::optional<PartText> named;
    bool namedIsHtml = false;
    bool namedCounted = false;
};

// A part without transfer encoding in received bytes is kept as its range of them, not as a copy;
// the range is exactly what decoding the part gives, as GMime itself delimits it. In a file, every
// part is a range, decoded when read.
PartText partText(GMimePart* part, const Walk& state) {
    const char* label = g_mime_object_get_content_type_parameter(GMIME_OBJECT(part), "charset");
    const QByteArray charset = label == nullptr ? QByteArray() : QByteArray(label);
    if (state.inFile) {
        if (const auto range = gmime::fileRange(part)) {
            return {{},
                    -1,
                    -1,
                    charset,
                    range->first,
                    range->second,
                    g_mime_data_wrapper_get_encoding(g_mime_part_get_content(part))};
        }
    }
    if (state.received != nullptr && decodedAsIs(g_mime_part_get_content_encoding(part))) {
        if (const auto range = gmime::contentRange(part, state.received))
            return {{}, range->first, range->second, charset};
    }
    return {decodedContent(part), -1, -1, charset};
}

enum class TextKind { None, Plain, Html };

// A Content-Type that is not "type/subtype" means text/plain (RFC 2045), as does a text subtype
// we do not know (RFC 2046); GMime reads the first as application/octet-stream.
TextKind textKind(GMimeObject* object) {
    if (const char* raw = g_mime_object_get_header(object, "Content-Type")) {
        const QByteArray type = QByteArray(raw).split(';').value(0).trimmed();
        const qsizetype slash = type.indexOf('/');
        if (slash <= 0 || slash == type.size() - 1 || type.count('/') != 1)
            return TextKind::Plain;
    }
    GMimeContentType* type = g_mime_object_get_content_type(object);
    if (!g_mime_content_type_is_type(type, "text", "*"))
        return TextKind::None;
    return g_mime_content_type_is_type(type, "text", "html") ? TextKind::Html : TextKind::Plain;
}

// Walks the parts: the first plain and HTML bodies that are not attachments, and the attachments.
// Attached messages count as one attachment each and are not entered.
void walk(GMimeObject* object, bool insideRelated, ParsedView& view, Walk& state) {
    if (GMIME_IS_MESSAGE_PART(object)) {
        ++view.attachments;
        return;
    }
    if (GMIME_IS_MULTIPART(object)) {
        const bool related =
            g_mime_content_type_is_type(g_mime_object_get_content_type(object), "multipart", "related");
        const int n = g_mime_multipart_get_count(GMIME_MULTIPART(object));
        for (int i = 0; i < n; ++i)
            walk(g_mime_multipart_get_part(GMIME_MULTIPART(object), i), insideRelated || related, view,
                 state);
        return;
    }
    if (!GMIME_IS_PART(object))
        return;
    GMimePart* part = GMIME_PART(object);
    const bool attachment = g_mime_part_is_attachment(part);
    const bool named = g_mime_part_get_filename(part) != nullptr;
    const TextKind kind = attachment ? TextKind::None : textKind(object);
    if (kind != TextKind::None && !named) {
        std::optional<PartText>& body = kind == TextKind::Html ? view.htmlBody : view.plainBody;
        if (!body)
            body = partText(part, state);
        return;
    }
    // Images of an HTML body (multipart/related) are part of the body, not attachments.
    const bool counted = attachment || (named && !insideRelated);
    if (counted)
        ++view.attachments;
    if (kind != TextKind::None && (!state.named || (state.namedIsHtml && kind == TextKind::Plain))) {
        state.named = partText(part, state);
        state.namedIsHtml = kind == TextKind::Html;
        state.namedCounted = counted;
    }
}

QDateTime dateOf(GMimeMessage* message) {
    GDateTime* date = g_mime_message_get_date(message);
    return date != nullptr ? QDateTime::fromSecsSinceEpoch(g_date_time_to_unix(date))
                           : QDateTime(); // local time
}

// The readers' view of a parsed message; headerBlock is its header block as received.
void readMessage(GMimeMessage* message, QByteArrayView headerBlock, Walk& state, ParsedView& view) {
    gmime::Ref<GMimeMessage> joined(gmime::parseJoinedHeaders(headerBlock));
    GMimeMessage* headerSource = joined ? joined.get() : message;
    GMimeObject* object = GMIME_OBJECT(headerSource);

    InternetAddressList* from = g_mime_message_get_from(headerSource);
    if (from != nullptr && internet_address_list_length(from) > 0) {
        view.from = addressListText(from);
        view.fromAddress = mailboxes(from).value(0);
    } else {
        view.from = emptyAddressSender(g_mime_object_get_header(object, "From"));
    }
    view.to = mailboxes(g_mime_message_get_to(headerSource));
    view.subject = utf8(g_mime_message_get_subject(headerSource));
    view.date = dateOf(headerSource);

    GMimeHeaderList* headers = g_mime_object_get_header_list(object);
    const int n = g_mime_header_list_get_count(headers);
    for (int i = 0; i < n; ++i) {
        GMimeHeader* header = g_mime_header_list_get_header_at(headers, i);
        view.headers.append({QByteArray(g_mime_header_get_name(header)).toLower(),
                             QByteArray(g_mime_header_get_value(header))});
    }

    if (GMimeObject* body = g_mime_message_get_mime_part(message)) {
        walk(body, false, view, state);
        if (!view.plainBody && !view.htmlBody && state.named) {
            // The named text part is the body, not a file besides it.
            (state.namedIsHtml ? view.htmlBody : view.plainBody) = std::move(state.named);
            if (state.namedCounted)
                --view.attachments;
        }
    }
}

// keepsRaw: the bytes stay with the message, so its bodies may be read from them later.
ParsedView parseView(const QByteArray& raw, bool keepsRaw) {
    gmime::init();
    ParsedView view;
    gmime::Ref<GMimeStream> stream(gmime::borrowedStream(raw));
    gint64 headersEnd = -1;
    gmime::Ref<GMimeMessage> message(gmime::parseMessage(stream.get(), &headersEnd));
    if (!message) {
        // No header block GMime can read (a first line that is no header, nothing after it):
        // the whole is text without headers, as RFC 5322 readers take it.
        view.plainBody = keepsRaw ? PartText{{}, 0, raw.size(), {}} : PartText{raw, -1, -1, {}};
        return view;
    }
    const qsizetype blockEnd = headersEnd >= 0 && headersEnd <= raw.size() ? headersEnd : raw.size();
    Walk state;
    state.received = keepsRaw ? stream.get() : nullptr;
    readMessage(message.get(), QByteArrayView(raw).first(blockEnd), state, view);
    return view;
}

// A header block longer than this is not read again for split encoded words.
constexpr qint64 kMaxHeaderBlock = 4 * 1024 * 1024;

// A message in a file: parsed over a stream of the file, its parts kept as ranges of it, so only
// the header block is read into memory.
ParsedView parseFileView(const QString& path, std::shared_ptr<const ArrivingFile> arriving) {
    gmime::init();
    ParsedView view;
    GMimeStream* fileStream = nullptr;
    gint64 headersEnd = -1;
    GMimeMessage* parsed = gmime::parseMessageFile(path, std::move(arriving), &fileStream, &headersEnd);
    gmime::Ref<GMimeStream> stream(fileStream); // outlives the parts that range over it
    gmime::Ref<GMimeMessage> message(parsed);
    QFile file(path);
    if (!message) {
        // As in memory: no readable header block, so the whole file is the text.
        if (file.exists())
            view.plainBody = PartText{{}, -1, -1, {}, 0, file.size(), GMIME_CONTENT_ENCODING_DEFAULT};
        return view;
    }
    QByteArray block;
    if (headersEnd > 0 && headersEnd <= kMaxHeaderBlock && file.open(QIODevice::ReadOnly))
        block = file.read(headersEnd);
    Walk state;
    state.inFile = true;
    readMessage(message.get(), block, state, view);
    return view;
}

} // namespace

struct MailMessage::Impl {
    // A received message: its bytes as they came, in memory or in a file of their own.
    std::optional<QByteArray> received;
    std::optional<QString> file;
    mutable std::shared_ptr<const ArrivingFile> arriving; // until the first parse
    QByteArray serverId;

    // An outgoing message, built up by the setters.
    QString charset = QStringLiteral("utf-8");
    QStringList to;
    QString from;
    QString subject;
    QString body;
    bool html = false;
    bool receipt = false;
    QList<Attachment> attachments;
    QDateTime created = Clock::current().now();
    QString messageId = QUuid::createUuid().toString(QUuid::WithoutBraces);

    mutable std::optional<ParsedView> view;

    const ParsedView& parsed(const MailMessage& self) const {
        if (!view)
            view = file       ? parseFileView(*file, std::exchange(arriving, nullptr))
                   : received ? parseView(*received, true)
                              : parseView(self.toMime(), false);
        return *view;
    }
    void changed() { view.reset(); }
};

MailMessage::MailMessage() : d(std::make_unique<Impl>()) {}
MailMessage::~MailMessage() = default;
MailMessage::MailMessage(const MailMessage& other) : d(std::make_unique<Impl>(*other.d)) {}
MailMessage& MailMessage::operator=(const MailMessage& other) {
    if (this != &other)
        *d = *other.d;
    return *this;
}
MailMessage::MailMessage(MailMessage&& other) noexcept : d(std::move(other.d)) {
    other.d = std::make_unique<Impl>();
}
MailMessage& MailMessage::operator=(MailMessage&& other) noexcept {
    std::swap(d, other.d);
    return *this;
}

MailMessage MailMessage::fromMime(const QByteArray& raw) {
    MailMessage message;
    message.d->received = raw;
    return message;
}

MailMessage MailMessage::fromFile(const QString& path, const QByteArray& serverId,
                                  std::shared_ptr<const ArrivingFile> arriving) {
    MailMessage message;
    message.d->file = path;
    message.d->arriving = std::move(arriving);
    message.d->serverId = serverId;
    return message;
}

QString MailMessage::FilePath() const {
    return d->file.value_or(QString());
}

QByteArray MailMessage::ServerId() const {
    return d->serverId;
}

void MailMessage::parse() const {
    d->parsed(*this);
}

void MailMessage::SetCharset(const QString& charset) {
    d->charset = charset.trimmed().isEmpty() ? QStringLiteral("utf-8") : charset.trimmed();
    d->changed();
}
QString MailMessage::Charset() const {
    return d->charset;
}

qint32 MailMessage::AddTo(const QString& displayName, const QString& address) {
    Q_UNUSED(displayName); // recipients are addressed by address alone; names are not sent
    const QString trimmed = address.trimmed();
    if (!mimetext::isPlainAddress(trimmed))
        return 0;
    d->to.append(trimmed);
    d->changed();
    return 1;
}

void MailMessage::SetFrom(const QString& address) {
    d->from = address.trimmed();
    d->changed();
}

void MailMessage::SetSubject(const QString& subject) {
    d->subject = subject;
    d->changed();
}

void MailMessage::SetHtmlBody(const QString& html) {
    d->body = html;
    d->html = true;
    d->changed();
}

void MailMessage::SetBody(const QString& text) {
    d->body = text;
    d->html = false;
    d->changed();
}

void MailMessage::SetReadReceipt(bool on) {
    d->receipt = on;
    d->changed();
}

QString MailMessage::AddFileAttachment(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    Attachment attachment;
    attachment.data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {};
    attachment.fileName = info.fileName();
    attachment.mimeType = QMimeDatabase().mimeTypeForFile(info).name().toLatin1();
    if (!attachment.mimeType.contains('/'))
        attachment.mimeType = "application/octet-stream";
    const QString type = QString::fromLatin1(attachment.mimeType);
    d->attachments.append(std::move(attachment));
    d->changed();
    return type;
}

QByteArray MailMessage::toMime() const {
    if (d->received)
        return *d->received;
    if (d->file) {
        QFile in(*d->file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    gmime::init();
    const QByteArray wanted = d->charset.toLatin1();

    gmime::Ref<GMimeMessage> message(g_mime_message_new(TRUE));
    GMimeObject* object = GMIME_OBJECT(message.get());
    // A sender that is not a plain address is left out rather than passed on half-understood.
    const bool hasFrom = mimetext::isPlainAddress(d->from);
    if (hasFrom) {
        gmime::Ref<InternetAddress> mailbox(
            internet_address_mailbox_new(nullptr, d->from.toUtf8().constData()));
        internet_address_list_add(g_mime_message_get_from(message.get()), mailbox.get());
    }
    for (const QString& address : d->to) {
        gmime::Ref<InternetAddress> mailbox(
            internet_address_mailbox_new(nullptr, address.toUtf8().constData()));
        internet_address_list_add(g_mime_message_get_to(message.get()), mailbox.get());
    }
    // GMime would label a windows-1255 subject "CP1255", which mail programs may not know, and its
    // g_mime_utils_header_encode_text, given the IANA name, writes "?b?" and "UTF-8" labels and
    // leaves ASCII words bare: the subject goes in as we encoded it, "?B?" words throughout.
    g_mime_object_set_header(object, "Subject", "", nullptr);
    g_mime_header_set_raw_value(
        g_mime_header_list_get_header(g_mime_object_get_header_list(object), "Subject"),
        mimetext::headerValue(d->subject, wanted).constData());
    GDateTime* now = g_date_time_new_from_unix_local(d->created.toSecsSinceEpoch());
    g_mime_message_set_date(message.get(), now);
    g_date_time_unref(now);
    const QString domain = hasFrom ? d->from.section(u'@', -1) : QStringLiteral("localhost");
    g_mime_message_set_message_id(message.get(), (d->messageId + u'@' + domain).toUtf8().constData());
    if (d->receipt && hasFrom) {
        g_mime_object_set_header(object, "Disposition-Notification-To",
                                 ('<' + d->from.toUtf8() + '>').constData(), nullptr);
    }

    // Text travels with CRLF line ends (the writer turns LF into CRLF) and quoted-printable, so
    // lines stay lines whatever the character set.
    QString text = d->body;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    const QByteArray charset = mimetext::charsetFor(text, wanted);
    bool ok = false;
    const QByteArray bytes = mimetext::encode(text, charset, &ok);
    gmime::Ref<GMimeTextPart> body(g_mime_text_part_new_with_subtype(d->html ? "html" : "plain"));
    gmime::setContent(GMIME_PART(body.get()), bytes);
    g_mime_object_set_content_type_parameter(GMIME_OBJECT(body.get()), "charset", charset.constData());
    g_mime_part_set_content_encoding(GMIME_PART(body.get()), GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);

    if (d->attachments.isEmpty()) {
        g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(body.get()));
    } else {
        gmime::Ref<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
        g_mime_multipart_add(mixed.get(), GMIME_OBJECT(body.get()));
        for (const Attachment& attachment : d->attachments) {
            const QList<QByteArray> type = attachment.mimeType.split('/');
            gmime::Ref<GMimePart> part(
                g_mime_part_new_with_type(type.value(0).constData(), type.value(1).constData()));
            gmime::setContent(part.get(), attachment.data);
            g_mime_object_set_disposition(GMIME_OBJECT(part.get()), "attachment");
            g_mime_part_set_content_encoding(part.get(), GMIME_CONTENT_ENCODING_BASE64);
            setFileName(part.get(), attachment.fileName); // last: it may set the headers' text
            g_mime_multipart_add(mixed.get(), GMIME_OBJECT(part.get()));
        }
        g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(mixed.get()));
    }
    return gmime::writeCrlf(object);
}

QString MailMessage::From() const {
    return d->parsed(*this).from;
}
QString MailMessage::FromAddress() const {
    return d->parsed(*this).fromAddress;
}
QStringList MailMessage::To() const {
    return d->parsed(*this).to;
}
QString MailMessage::Subject() const {
    return d->parsed(*this).subject;
}

QString MailMessage::Body() const {
    const ParsedView& view = d->parsed(*this);
    const std::optional<PartText>& body = view.plainBody ? view.plainBody : view.htmlBody;
    return body ? body->text(d->received, FilePath()) : QString();
}

QString MailMessage::HtmlBody() const {
    const std::optional<PartText>& html = d->parsed(*this).htmlBody;
    return html ? html->text(d->received, FilePath()) : QString();
}
QDateTime MailMessage::Date() const {
    return d->parsed(*this).date;
}
qint32 MailMessage::NumAttachments() const {
    return d->parsed(*this).attachments;
}
bool MailMessage::ReadReceiptRequested() const {
    return !Header("Disposition-Notification-To").isEmpty();
}

QString MailMessage::Header(const QByteArray& name) const {
    const QByteArray key = name.toLower();
    for (const auto& [headerName, value] : d->parsed(*this).headers) {
        if (headerName == key) {
            gchar* decoded = g_mime_utils_header_decode_text(nullptr, value.constData());
            const QString text = utf8(decoded);
            g_free(decoded);
            return text;
        }
    }
    return {};
}

QString bodyByFullParse(const QByteArray& raw) {
    const ParsedView view = parseView(raw, false);
    const std::optional<PartText>& body = view.plainBody ? view.plainBody : view.htmlBody;
    return body ? body->text(std::nullopt) : QString();
}

qint32 MailMessage::SaveEml(const QString& path) const {
    if (d->file) {
        // Written and flushed as it arrived: it only moves to its name.
        std::error_code error;
        std::filesystem::rename(QFile::encodeName(*d->file).toStdString(),
                                QFile::encodeName(path).toStdString(), error);
        if (error)
            return 0;
        d->file = path;
        return 1;
    }
    const QByteArray bytes = toMime();
    // A unique name beside the target, so the rename stays on one file system and is atomic.
    const QString temporary =
        path + u'.' + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".tmp");
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return 0;
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    std::error_code error;
    if (written && file.error() == QFileDevice::NoError) {
        std::filesystem::rename(QFile::encodeName(temporary).toStdString(),
                                QFile::encodeName(path).toStdString(), error);
        if (!error)
            return 1;
    }
    QFile::remove(temporary);
    return 0;
}

} // namespace nuvro::mailcore
