/*
 * Converts message texts between QString and the bytes of a character set, and writes and repairs
 * header values. encode is the test the sending side rests on: charsetFor tries it on the whole
 * text, and headerValue then encodes the text piece by piece in the set that passed. decode goes
 * the other way and falls back from the named set to UTF-8 and then to the ANSI code page. No
 * results are kept between calls.
 */
#include "platform/mail/MimeText.h"

#include "platform/codepage/Codepage.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <glib.h>

namespace nuvro::mailcore::mimetext {

namespace {

bool isUtf8(const QByteArray& charset) {
    const QByteArray c = charset.toLower();
    return c == "utf-8" || c == "utf8";
}

bool isAscii(const QByteArray& bytes) {
    for (char ch : bytes) {
        // The cast matters where plain char is signed: a byte such as 0xE9 would be negative and
        // pass as ASCII.
        if (static_cast<unsigned char>(ch) >= 0x80)
            return false;
    }
    return true;
}

// The longest piece of an encoded word's text: "=?charset?B?" + base64 + "?=" short enough that
// even the first line, after "Subject: ", stays within 78 characters.
qsizetype maxChunkBytes(const QByteArray& charset) {
    // The 7 counts the marks "=?", "?B?" and "?=". For utf-8, room is 66 - 12 = 54 and the limit
    // 54 / 4 * 3 = 39 bytes, which become 52 base64 characters. The floor of 3 covers very long
    // charset names.
    const qsizetype room = 66 - (charset.size() + 7);
    return qMax<qsizetype>(3, room / 4 * 3);
}

} // namespace

QByteArray encode(const QString& text, const QByteArray& charset, bool* ok) {
    const QByteArray utf8 = text.toUtf8();
    if (isUtf8(charset)) {
        *ok = true;
        return utf8;
    }
    gsize written = 0;
    GError* error = nullptr;
    // g_convert puts in no substitutes: one character the set lacks, or an unknown set name, gives
    // null.
    gchar* out =
        g_convert(utf8.constData(), utf8.size(), charset.constData(), "UTF-8", nullptr, &written, &error);
    if (out == nullptr) {
        g_clear_error(&error);
        *ok = false;
        return {};
    }
    QByteArray result(out, static_cast<qsizetype>(written));
    g_free(out);
    *ok = true;
    return result;
}

QString decode(const QByteArray& bytes, const QByteArray& charset) {
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    // A failed conversion is no error here; the bytes go on to the UTF-8 check below.
    if (!charset.isEmpty() && !isUtf8(charset)) {
        gsize written = 0;
        GError* error = nullptr;
        gchar* out = g_convert(bytes.constData(), bytes.size(), "UTF-8", charset.constData(), nullptr,
                               &written, &error);
        if (out != nullptr) {
            QString text = QString::fromUtf8(out, static_cast<qsizetype>(written));
            g_free(out);
            return text;
        }
        g_clear_error(&error);
    }
    // Checked with a decoder of our own: GLib calls any NUL byte invalid UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The assignment to QString runs the decoder, so hasError is asked only afterwards. Text in a
    // single-byte set seldom passes: 0xE9 0xE5 fails, since 0xE9 must be followed by a byte from
    // 0x80 to 0xBF.
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return codepage::fromAnsi(bytes);
}

QByteArray charsetFor(const QString& text, const QByteArray& wanted) {
    bool ok = false;
    encode(text, wanted, &ok);
    return ok ? wanted : QByteArrayLiteral("utf-8");
}

QByteArray headerValue(const QString& text, const QByteArray& wanted) {
    QString flat = text;
    // Pairs go first, so that a CRLF becomes one space and not two.
    flat.replace(QLatin1String("\r\n"), QLatin1String(" "));
    flat.replace(u'\r', u' ').replace(u'\n', u' ');
    const QByteArray utf8 = flat.toUtf8();
    if (isAscii(utf8))
        return ' ' + utf8 + '\n';

    // Chosen for the whole value, so all words carry one charset and the loop need not look at ok.
    const QByteArray charset = charsetFor(flat, wanted);
    const qsizetype chunk = maxChunkBytes(charset);
    QByteArray out;
    // Cut between characters, never inside one, so each word decodes on its own.
    qsizetype start = 0;
    while (start < flat.size()) {
        qsizetype end = start;
        QByteArray bytes;
        while (end < flat.size()) {
            // A surrogate pair is taken as one unit, since half of it cannot be encoded.
            const qsizetype len = flat.at(end).isHighSurrogate() && end + 1 < flat.size() ? 2 : 1;
            bool ok = false;
            const QByteArray more = encode(flat.mid(end, len), charset, &ok);
            // A word takes at least one character whatever its size, so the loop always advances.
            // With the utf-8 limit of 39, two-byte letters go 19 to a word (38 bytes).
            if (bytes.size() + more.size() > chunk && !bytes.isEmpty())
                break;
            bytes += more;
            end += len;
        }
        out += " =?" + charset + "?B?" + bytes.toBase64() + "?=\n";
        start = end;
    }
    return out;
}

QByteArray joinBase64Words(const QByteArray& headers) {
    // A run: two or more B-words of one charset with only folding white space between them.
    static const QRegularExpression run(
        QStringLiteral(
            R"((=\?([^?\s]+)\?[Bb]\?[A-Za-z0-9+/=]*\?=)(?:[ \t]*\r?\n?[ \t]+=\?\2\?[Bb]\?[A-Za-z0-9+/=]*\?=)+)"),
        QRegularExpression::CaseInsensitiveOption);
    // Group 2 is the base64 text here, but the charset in the run pattern above.
    static const QRegularExpression word(QStringLiteral(R"(=\?([^?\s]+)\?[Bb]\?([A-Za-z0-9+/=]*)\?=)"));
    // Latin-1 maps each byte to one character and back, so raw 8-bit bytes in the headers survive.
    const QString text = QString::fromLatin1(headers);
    QString out;
    qsizetype done = 0;
    for (auto runs = run.globalMatch(text); runs.hasNext();) {
        const QRegularExpressionMatch match = runs.next();
        out += QStringView(text).mid(done, match.capturedStart() - done);
        QByteArray bytes;
        // Each word is decoded by itself because it may end in padding: "YQ==" and "Yg==" give "a"
        // and "b", written again as "YWI=".
        for (auto words = word.globalMatch(match.captured()); words.hasNext();)
            bytes += QByteArray::fromBase64(words.next().captured(2).toLatin1());
        out += QStringLiteral("=?") + match.captured(2) + QStringLiteral("?B?") +
               QString::fromLatin1(bytes.toBase64()) + QStringLiteral("?=");
        done = match.capturedEnd();
    }
    if (done == 0)
        return headers;
    out += QStringView(text).mid(done);
    return out.toLatin1();
}

QByteArray rfc2231Value(const QString& text) {
    return "utf-8''" + text.toUtf8().toPercentEncoding("!#$&+.^_`|~");
}

bool isPlainAddress(const QString& address) {
    if (address.isEmpty() || !address.contains(u'@'))
        return false;
    for (QChar ch : address) {
        if (ch.isSpace() || ch.unicode() < 0x20 || ch.unicode() == 0x7f || ch == u'<' || ch == u'>' ||
            ch == u',' || ch == u';')
            return false;
    }
    return true;
}

} // namespace nuvro::mailcore::mimetext
