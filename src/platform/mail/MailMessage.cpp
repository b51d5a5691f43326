#include "platform/mail/MailMessage.h"

#include "platform/clock/Clock.h"
#include "platform/mail/GMimeSupport.h"
#include "platform/mail/MimeText.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMimeDatabase>
#include <QPair>
#include <QUuid>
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
    qsizetype rawFrom = -1; // when >= 0, the bytes are the received message's from here on
    QByteArray charset;

    QString text(const std::optional<QByteArray>& raw) const {
        const QByteArray source =
            rawFrom >= 0 && raw ? QByteArray::fromRawData(raw->constData() + rawFrom, raw->size() - rawFrom)
                                : bytes;
        const QString decoded = mimetext::decode(source, charset);
        return decoded.isNull() ? QLatin1String("") : decoded;
    }
};

// The body of a single-part message as it stands in the received bytes.
struct RawBody {
    const QByteArray* raw;
    qsizetype from;
};

// What the readers show, taken once from the parsed message.
struct ParsedView {
    QString from;
    QString fromAddress;
    QStringList to;
    QString subject;
    // The bodies as their parts carry them (transfer encoding undone), turned into text only when
    // read: a fetch keeps many messages, and their text at two bytes a character would double that.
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

// A single part without transfer encoding: its body is the received bytes after the headers, so
// the headers alone need parsing and the body is read from the message's own bytes.
bool bodyIsRawTail(GMimeObject* top) {
    return top != nullptr && GMIME_IS_PART(top) &&
           decodedAsIs(g_mime_part_get_content_encoding(GMIME_PART(top)));
}

// What a full parse decodes as the single part's body; debug builds check the shortcut above.
QByteArray fullyParsedBody(const QByteArray& raw) {
    gmime::Ref<GMimeMessage> message(gmime::parseMessage(raw));
    GMimeObject* top = message ? g_mime_message_get_mime_part(message.get()) : nullptr;
    return top != nullptr && GMIME_IS_PART(top) ? decodedContent(GMIME_PART(top)) : QByteArray();
}

PartText partText(GMimePart* part, const std::optional<RawBody>& rawBody) {
    const char* label = g_mime_object_get_content_type_parameter(GMIME_OBJECT(part), "charset");
    const QByteArray charset = label == nullptr ? QByteArray() : QByteArray(label);
    if (rawBody) {
        Q_ASSERT(fullyParsedBody(*rawBody->raw) == rawBody->raw->mid(rawBody->from));
        return {{}, rawBody->from, charset};
    }
    return {decodedContent(part), -1, charset};
}

// Walks the parts: the first plain and HTML bodies that are not attachments, and the attachments.
// Attached messages count as one attachment each and are not entered.
void walk(GMimeObject* object, bool insideRelated, ParsedView& view,
          const std::optional<RawBody>& rawBody = std::nullopt) {
    if (GMIME_IS_MESSAGE_PART(object)) {
        ++view.attachments;
        return;
    }
    if (GMIME_IS_MULTIPART(object)) {
        const bool related =
            g_mime_content_type_is_type(g_mime_object_get_content_type(object), "multipart", "related");
        const int n = g_mime_multipart_get_count(GMIME_MULTIPART(object));
        for (int i = 0; i < n; ++i)
            walk(g_mime_multipart_get_part(GMIME_MULTIPART(object), i), insideRelated || related, view);
        return;
    }
    if (!GMIME_IS_PART(object))
        return;
    GMimePart* part = GMIME_PART(object);
    GMimeContentType* type = g_mime_object_get_content_type(object);
    const bool attachment = g_mime_part_is_attachment(part);
    const bool named = g_mime_part_get_filename(part) != nullptr;
    if (!attachment && g_mime_content_type_is_type(type, "text", "plain") && !view.plainBody && !named) {
        view.plainBody = partText(part, rawBody);
        return;
    }
    if (!attachment && g_mime_content_type_is_type(type, "text", "html") && !view.htmlBody && !named) {
        view.htmlBody = partText(part, rawBody);
        return;
    }
    // Images of an HTML body (multipart/related) are part of the body, not attachments.
    if (attachment || (named && !insideRelated))
        ++view.attachments;
}

QDateTime dateOf(GMimeMessage* message) {
    GDateTime* date = g_mime_message_get_date(message);
    return date != nullptr ? QDateTime::fromSecsSinceEpoch(g_date_time_to_unix(date))
                           : QDateTime(); // local time
}

// keepsRaw: the bytes stay with the message, so a body may be read from them later.
ParsedView parseView(const QByteArray& raw, bool keepsRaw) {
    gmime::init();
    ParsedView view;
    std::optional<RawBody> rawBody;
    if (const qsizetype end = mimetext::headerEnd(raw); keepsRaw && end >= 0)
        rawBody = RawBody{&raw, end + (raw.at(end) == '\r' ? 4 : 2)};
    GMimeMessage* parsed = rawBody ? gmime::parseMessage(raw, true) : nullptr;
    if (parsed != nullptr && !bodyIsRawTail(g_mime_message_get_mime_part(parsed))) {
        g_object_unref(parsed);
        parsed = nullptr;
    }
    if (parsed == nullptr)
        rawBody.reset(); // the whole message is parsed and its parts decoded
    gmime::Ref<GMimeMessage> message(parsed != nullptr ? parsed : gmime::parseMessage(raw));
    if (!message)
        return view;
    GMimeObject* object = GMIME_OBJECT(message.get());

    InternetAddressList* from = g_mime_message_get_from(message.get());
    if (from != nullptr && internet_address_list_length(from) > 0) {
        gchar* text = internet_address_list_to_string(from, nullptr, FALSE);
        view.from = utf8(text);
        g_free(text);
        const QStringList addresses = mailboxes(from);
        view.fromAddress = addresses.value(0);
    }
    view.to = mailboxes(g_mime_message_get_to(message.get()));
    view.subject = utf8(g_mime_message_get_subject(message.get()));
    view.date = dateOf(message.get());

    GMimeHeaderList* headers = g_mime_object_get_header_list(object);
    const int n = g_mime_header_list_get_count(headers);
    for (int i = 0; i < n; ++i) {
        GMimeHeader* header = g_mime_header_list_get_header_at(headers, i);
        view.headers.append({QByteArray(g_mime_header_get_name(header)).toLower(),
                             QByteArray(g_mime_header_get_value(header))});
    }

    if (GMimeObject* body = g_mime_message_get_mime_part(message.get()))
        walk(body, false, view, rawBody);
    return view;
}

} // namespace

struct MailMessage::Impl {
    // A received message: its bytes as they came.
    std::optional<QByteArray> received;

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
            view = received ? parseView(*received, true) : parseView(self.toMime(), false);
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
            g_mime_part_set_filename(part.get(), attachment.fileName.toUtf8().constData());
            g_mime_part_set_content_encoding(part.get(), GMIME_CONTENT_ENCODING_BASE64);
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
    return body ? body->text(d->received) : QString();
}

QString MailMessage::HtmlBody() const {
    const std::optional<PartText>& html = d->parsed(*this).htmlBody;
    return html ? html->text(d->received) : QString();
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

qint32 MailMessage::SaveEml(const QString& path) const {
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
