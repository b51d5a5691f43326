/*
 * Builds mail messages and reads them back, parses fixed received texts, saves messages to disk
 * and sorts a bundle of them. The building tests start from hebrewMessage(), change what they are
 * about, and pass the bytes of toMime() to fromMime(), so a writing error shows as a difference in
 * what is read. The parsing tests feed hand-written bytes instead, which keeps the parser from
 * being judged only by the writer's own output. Files go to a temporary folder of each test, so no
 * test depends on another having run.
 */
#include "platform/mail/MailMessage.h"

#include "platform/codepage/Codepage.h"
#include "platform/error/Error.h"
#include "platform/mail/MailBundle.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using nuvro::mailcore::MailBundle;
using nuvro::mailcore::MailMessage;

namespace {

// Every character of both constants exists in windows-1255, so a message made of them has no
// reason to be sent in UTF-8.
const QString kHebrewSubject = QStringLiteral("תזכורת: דיון בתיק 17/2024");
const QString kHebrewBody = QStringLiteral("שלום רב,\nהדיון נקבע ליום ג'.\nבברכה");

// A file that cannot be opened reads as empty, so a caller that expects empty content needs
// another check that the file was written, such as the result of SaveEml.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file is closed when f goes out of scope, so the bytes are on hand for a caller that attaches
// or replaces the file next. A failed open ends only this helper, not the calling test.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A line feed with no carriage return before it fails, also as the very first byte: "a\r\nb"
// passes and "a\nb" fails at index 1. A lone carriage return goes unnoticed.
bool onlyCrlfLineEnds(const QByteArray& bytes) {
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes.at(i) == '\n' && (i == 0 || bytes.at(i - 1) != '\r'))
            return false;
    }
    return true;
}

// The common starting point: one recipient, a sender, and a subject and plain body that the chosen
// charset can carry. Tests overwrite single fields of the copy they get.
MailMessage hebrewMessage() {
    MailMessage m;
    m.SetCharset(QStringLiteral("windows-1255"));
    m.AddTo(QString(), QStringLiteral("bob@example.test"));
    m.SetFrom(QStringLiteral("alice@example.test"));
    m.SetSubject(kHebrewSubject);
    m.SetBody(kHebrewBody);
    return m;
}

TEST(MailMessageBuild, HebrewTextTravelsAsWindows1255WithCrlf) {
    const QByteArray mime = hebrewMessage().toMime();
    // The IANA name, not the CP1255 alias some mail programs do not know.
    EXPECT_TRUE(mime.contains("Subject: =?windows-1255?B?")) << mime.constData();
    EXPECT_TRUE(mime.contains("charset=windows-1255")) << mime.constData();
    EXPECT_FALSE(mime.toLower().contains("cp1255")) << mime.constData();
    EXPECT_TRUE(mime.contains("Content-Transfer-Encoding: quoted-printable"));
    EXPECT_TRUE(onlyCrlfLineEnds(mime));
    EXPECT_FALSE(mime.contains("Disposition-Notification-To"));

    // The body was set with bare line feeds and comes back with CRLF, so the expected text is
    // converted first; trimmed() keeps line breaks at the end of the body out of the comparison.
    const MailMessage back = MailMessage::fromMime(mime);
    EXPECT_EQ(back.Subject(), kHebrewSubject);
    EXPECT_EQ(back.Body().trimmed(), QString(kHebrewBody).replace(u'\n', QLatin1String("\r\n")));
    EXPECT_EQ(back.FromAddress(), QStringLiteral("alice@example.test"));
    EXPECT_EQ(back.To(), QStringList{QStringLiteral("bob@example.test")});
    // hebrewMessage() sets no date, so a valid one here was supplied by the message class.
    EXPECT_TRUE(back.Date().isValid());
}

TEST(MailMessageBuild, LongSubjectFoldsIntoWordsThatEachDecode) {
    // Single-byte windows-1255, and UTF-8 with characters of two to four bytes that must not be cut.
    for (const QString& longSubject :
         {kHebrewSubject.repeated(6), QStringLiteral("שלום 😀 مرحبا – ").repeated(8)}) {
        // The Hebrew subject is 25 characters long and repeated six times gives 150, far more than
        // one header line may hold, so folding cannot be avoided.
        MailMessage m = hebrewMessage();
        m.SetSubject(longSubject);
        const QByteArray mime = m.toMime();
        // Only the header block, up to the first empty line, is measured. Splitting at the line
        // feed leaves the carriage return on each line, so the limit of 78 allows 77 octets of
        // text.
        for (const QByteArray& line : mime.left(mime.indexOf("\r\n\r\n")).split('\n'))
            EXPECT_LE(line.size(), 78) << line.constData();
        // A character cut between two encoded words, or a space gained or lost at a fold, would
        // show up here.
        EXPECT_EQ(MailMessage::fromMime(mime).Subject(), longSubject);
    }
}

TEST(MailMessageBuild, TextTheCharsetCannotCarryIsSentInUtf8) {
    MailMessage m = hebrewMessage();
    // The Hebrew letters and the dash exist in windows-1255, the Arabic letters and the emoji do
    // not. The message still asks for windows-1255, so subject and body must both change to UTF-8
    // or lose characters.
    const QString mixed = QStringLiteral("שלום – مرحبا 😀");
    m.SetSubject(mixed);
    m.SetBody(mixed);
    const QByteArray mime = m.toMime();
    EXPECT_TRUE(mime.contains("=?utf-8?B?"));
    EXPECT_TRUE(mime.contains("charset=utf-8"));
    const MailMessage back = MailMessage::fromMime(mime);
    EXPECT_EQ(back.Subject(), mixed);
    EXPECT_EQ(back.Body().trimmed(), mixed);
}

TEST(MailMessageBuild, LineBreaksInSubjectCannotAddHeaders) {
    MailMessage m = hebrewMessage();
    // Written out raw, either kind of line break would end the Subject line and let the rest be
    // parsed as headers of its own. Reading the message back shows whether that happened.
    m.SetSubject(QStringLiteral("Hello\r\nBcc: eve@evil.test\nX-Evil: 1"));
    const MailMessage back = MailMessage::fromMime(m.toMime());
    EXPECT_TRUE(back.Header("Bcc").isEmpty());
    EXPECT_TRUE(back.Header("X-Evil").isEmpty());
    // Only the start is compared, which leaves open what the line breaks are turned into.
    EXPECT_TRUE(back.Subject().startsWith(QStringLiteral("Hello")));
}

TEST(MailMessageBuild, AddToAcceptsOnlyPlainAddresses) {
    // A result of 1 means the address was added, 0 that it was refused. Spaces around an address
    // are tolerated, a space or separator inside it is not.
    const struct {
        const char* address;
        qint32 result;
    } cases[] = {
        {"bob@example.test", 1},
        {"  bob@example.test  ", 1},
        {"", 0},
        {"   ", 0},
        {"not-an-address", 0},
        {"bob@example.test>\r\nRCPT TO:<eve@evil.test", 0},
        {"bob @example.test", 0},
        {"bob@example.test;carol@example.test", 0},
    };
    MailMessage m;
    // The results add up to the number of recipients the message must have: 2 here, from the first
    // two rows. Both are the same address once trimmed, so a repeated recipient is kept and not
    // merged.
    int added = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(m.AddTo(QString(), QString::fromUtf8(c.address)), c.result) << c.address;
        added += c.result;
    }
    m.SetFrom(QStringLiteral("alice@example.test"));
    EXPECT_EQ(MailMessage::fromMime(m.toMime()).To().size(), added);
}

TEST(MailMessageBuild, HtmlBodyReceiptAndAttachments) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("כתב תביעה.pdf"));
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    // 5000 bytes run through all 256 values more than 19 times, so the attachment holds NUL bytes
    // and bare line feeds. These would break the line-end check below if the file were not
    // encoded.
    QByteArray binary;
    for (int i = 0; i < 5000; ++i)
        binary.append(static_cast<char>(i % 256));
    writeFile(pdf, "%PDF-1.4\n" + binary);
    writeFile(text, "plain notes\n");

    MailMessage m = hebrewMessage();
    // hebrewMessage() has already set a plain body. The HTML takes its place in the sent message,
    // as the comparison of Body() with HtmlBody() further down shows.
    m.SetHtmlBody(QStringLiteral("<p dir=\"rtl\">שלום <b>רב</b></p>"));
    m.SetReadReceipt(true);
    // AddFileAttachment returns the type it found for the file, or an empty text when nothing was
    // attached. A missing file, a folder and an empty path are all refused this way, which is why
    // only two attachments are counted later.
    EXPECT_EQ(m.AddFileAttachment(pdf), QStringLiteral("application/pdf"));
    EXPECT_EQ(m.AddFileAttachment(text), QStringLiteral("text/plain"));
    EXPECT_TRUE(m.AddFileAttachment(dir.filePath(QStringLiteral("missing.doc"))).isEmpty());
    EXPECT_TRUE(m.AddFileAttachment(dir.path()).isEmpty());
    EXPECT_TRUE(m.AddFileAttachment(QString()).isEmpty());

    const QByteArray mime = m.toMime();
    EXPECT_TRUE(onlyCrlfLineEnds(mime));
    const MailMessage back = MailMessage::fromMime(mime);
    EXPECT_EQ(back.NumAttachments(), 2);
    EXPECT_EQ(back.HtmlBody(), QStringLiteral("<p dir=\"rtl\">שלום <b>רב</b></p>"));
    EXPECT_EQ(back.Body(), back.HtmlBody()); // no plain body: the HTML is the body text
    EXPECT_TRUE(back.ReadReceiptRequested());
    // The receipt is asked for at the sender's own address, taken from SetFrom.
    EXPECT_TRUE(back.Header("Disposition-Notification-To").contains(QStringLiteral("alice@example.test")));
    // The attachment's bytes come through intact.
    EXPECT_TRUE(mime.contains(("%PDF-1.4\n" + binary).toBase64().left(60)));
}

// A received message with a plain and an HTML alternative, an attached file, an attached message
// and an inline image of the HTML body.
const char kReceived[] = "From: =?utf-8?B?157XqdeUINeb15TXnw==?= <moshe@example.test>\r\n"
                         "To: office@example.test\r\n"
                         "Subject: =?windows-1255?Q?=E3=E5=E7?=\r\n"
                         "Date: Tue, 05 Mar 2024 09:07:00 +0200\r\n"
                         "MIME-Version: 1.0\r\n"
                         "Content-Type: multipart/mixed; boundary=\"outer\"\r\n"
                         "\r\n"
                         "--outer\r\n"
                         "Content-Type: multipart/alternative; boundary=\"alt\"\r\n"
                         "\r\n"
                         "--alt\r\n"
                         "Content-Type: text/plain; charset=windows-1255\r\n"
                         "Content-Transfer-Encoding: quoted-printable\r\n"
                         "\r\n"
                         "=F9=EC=E5=ED\r\n"
                         "--alt\r\n"
                         "Content-Type: multipart/related; boundary=\"rel\"\r\n"
                         "\r\n"
                         "--rel\r\n"
                         "Content-Type: text/html; charset=utf-8\r\n"
                         "\r\n"
                         "<p>hi <img src=\"cid:logo\"></p>\r\n"
                         "--rel\r\n"
                         "Content-Type: image/png; name=\"logo.png\"\r\n"
                         "Content-ID: <logo>\r\n"
                         "Content-Disposition: inline; filename=\"logo.png\"\r\n"
                         "Content-Transfer-Encoding: base64\r\n"
                         "\r\n"
                         "iVBORw0KGgo=\r\n"
                         "--rel--\r\n"
                         "--alt--\r\n"
                         "--outer\r\n"
                         "Content-Type: application/pdf; name=\"a.pdf\"\r\n"
                         "Content-Disposition: attachment; filename=\"a.pdf\"\r\n"
                         "Content-Transfer-Encoding: base64\r\n"
                         "\r\n"
                         "JVBERi0xLjQK\r\n"
                         "--outer\r\n"
                         "Content-Type: message/rfc822\r\n"
                         "\r\n"
                         "From: x@example.test\r\n"
                         "Subject: inner\r\n"
                         "Content-Type: multipart/mixed; boundary=\"in\"\r\n"
                         "\r\n"
                         "--in\r\n"
                         "Content-Type: text/plain\r\n"
                         "\r\n"
                         "inner body\r\n"
                         "--in\r\n"
                         "Content-Type: application/zip\r\n"
                         "Content-Disposition: attachment; filename=\"inner.zip\"\r\n"
                         "\r\n"
                         "UEsDBA==\r\n"
                         "--in--\r\n"
                         "--outer--\r\n";

TEST(MailMessageParse, ReceivedMessageFields) {
    // kReceived nests its parts: mixed holds the alternative, the PDF and the attached message;
    // the alternative holds the plain text and a related part with the HTML and its image.
    const MailMessage m = MailMessage::fromMime(QByteArray(kReceived));
    EXPECT_EQ(m.From(), QStringLiteral("משה כהן <moshe@example.test>"));
    EXPECT_EQ(m.FromAddress(), QStringLiteral("moshe@example.test"));
    EXPECT_EQ(m.Subject(), QStringLiteral("דוח"));
    // With both forms present the plain text is the body: the bytes F9 EC E5 ED are the four
    // letters of the word in windows-1255. The HTML, one level deeper inside the related part, is
    // reached only through HtmlBody().
    EXPECT_EQ(m.Body().trimmed(), QStringLiteral("שלום"));
    EXPECT_TRUE(m.HtmlBody().contains(QStringLiteral("<p>hi")));
    // The PDF and the attached message; not the inline image, not the attached message's own file.
    EXPECT_EQ(m.NumAttachments(), 2);
    EXPECT_FALSE(m.ReadReceiptRequested());
    // 09:07 at +0200 is 07:07 UTC.
    const QDateTime expected(QDate(2024, 3, 5), QTime(7, 7), QTimeZone::utc());
    EXPECT_EQ(m.Date(), expected.toLocalTime());
    // Comparing two QDateTime values compares instants, so the line above would also pass for a
    // date kept in UTC; the local form needs this check of its own.
    EXPECT_EQ(m.Date().timeSpec(), Qt::LocalTime);
}

TEST(MailMessageParse, RawEightBitHeadersFallBackToUtf8ThenWindows1255) {
    // The order of the two attempts matters. Hebrew letters in windows-1255 are not valid UTF-8,
    // so the first attempt fails cleanly for them, while UTF-8 bytes read as windows-1255 would
    // give wrong letters without any error.
    const QByteArray utf8Subject = "Subject: " + QStringLiteral("שלום").toUtf8() + "\r\n\r\nx\r\n";
    EXPECT_EQ(MailMessage::fromMime(utf8Subject).Subject(), QStringLiteral("שלום"));
    const QByteArray ansiSubject =
        "Subject: " + nuvro::codepage::toAnsi(QStringLiteral("שלום")) + "\r\n\r\nx\r\n";
    EXPECT_EQ(MailMessage::fromMime(ansiSubject).Subject(), QStringLiteral("שלום"));
    // A body without a charset label, in windows-1255.
    const QByteArray ansiBody = "Subject: a\r\nContent-Type: text/plain\r\n\r\n" +
                                nuvro::codepage::toAnsi(QStringLiteral("גוף")) + "\r\n";
    EXPECT_EQ(MailMessage::fromMime(ansiBody).Body().trimmed(), QStringLiteral("גוף"));
}

// A single-part body is read from the received bytes; every way its header block can end, and
// every transfer encoding, must give the same text as decoding the part would.
TEST(MailMessageParse, SinglePartBodiesReadTheSameInEveryForm) {
    const QByteArray ansi = nuvro::codepage::toAnsi(QStringLiteral("גוף"));
    // In the quoted-printable row "=3D" is an equals sign and the "=" at the line end joins the
    // lines, so "a=3Db=", "c" reads "a=bc". In the base64 row YWJj is "abc", and the line break
    // after it is no part of the data.
    const struct {
        const char* name;
        QByteArray raw;
        QString body;
    } cases[] = {
        {"CRLF, no encoding", "Subject: a\r\n\r\nline 1\r\nline 2\r\n",
         QStringLiteral("line 1\r\nline 2\r\n")},
        {"LF only", "Subject: a\n\nline 1\nline 2\n", QStringLiteral("line 1\nline 2\n")},
        {"8bit windows-1255",
         "Content-Type: text/plain; charset=windows-1255\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + ansi,
         QStringLiteral("גוף")},
        {"7bit HTML", "Content-Type: text/html\r\nContent-Transfer-Encoding: 7bit\r\n\r\n<p>x</p>\r\n",
         QStringLiteral("<p>x</p>\r\n")},
        {"base64", "Content-Transfer-Encoding: base64\r\n\r\nYWJj\r\n", QStringLiteral("abc")},
        {"quoted-printable", "Content-Transfer-Encoding: quoted-printable\r\n\r\na=3Db=\r\nc\r\n",
         QStringLiteral("a=bc\r\n")},
        {"empty body", "Subject: a\r\n\r\n", QStringLiteral("")},
        {"blank line in the body", "Subject: a\r\n\r\n\r\n\r\nx", QStringLiteral("\r\n\r\nx")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MailMessage m = MailMessage::fromMime(c.raw);
        // Compared without trimming, because line breaks at the start and end of the body are part
        // of what must be the same.
        EXPECT_EQ(m.Body(), c.body);
        const MailMessage copy = m; // the copy reads from its own bytes
        EXPECT_EQ(copy.Body(), c.body);
    }
}

TEST(MailMessageParse, SubjectsSplitIntoSeveralEncodedWordsDecodeWhole) {
    // White space between neighbouring encoded words is dropped. Words of one charset must be
    // joined as bytes before decoding: in "Behörden" the first word ends with C3 and the second
    // begins with B6, and only together do they make the "ö". Bytes of different charsets cannot
    // be joined, so those words are decoded one by one.
    const struct {
        const char* header;
        const char* subject;
    } cases[] = {
        // Padded words, as common mail programs fold long Hebrew subjects.
        {"=?UTF-8?B?16nXnNeV150g16LXldec150=?=\r\n =?UTF-8?B?INep15zXldedINei15XXnNed?=",
         "שלום עולם שלום עולם"},
        {"=?utf-8?B?YQ==?= =?utf-8?B?Yg==?= =?utf-8?Q?c?=", "abc"},
        // A character split between two words.
        {"=?utf-8?B?QmVoww==?=\r\n\t=?utf-8?B?tnJkZW4=?=", "Behörden"},
        {"=?windows-1255?B?+ezl7Q==?= =?windows-1255?B?IPLl7O0=?=", "שלום עולם"},
        // Different charsets stay separate words.
        {"=?utf-8?B?16nXnNeV150=?= =?windows-1255?B?IPLl7O0=?=", "שלום עולם"},
    };
    for (const auto& c : cases) {
        // The body holds text that looks like two encoded words. Joining words there, or writing
        // joined headers back into the message, would make toMime() differ from raw.
        const QByteArray raw = QByteArray("Subject: ") + c.header +
                               "\r\nFrom: a@example.test\r\n\r\nbody =?utf-8?B?YQ==?= =?utf-8?B?Yg==?=\r\n";
        const MailMessage m = MailMessage::fromMime(raw);
        EXPECT_EQ(m.Subject(), QString::fromUtf8(c.subject)) << c.header;
        EXPECT_EQ(m.toMime(), raw); // the message's own bytes are not touched
    }
}

TEST(MailMessageParse, MalformedMessagesGiveWhatParsesAndKeepTheirBytes) {
    // The second case is given its length of 30 because it begins with a NUL byte, where a plain C
    // string would end.
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("\x00\x01\x02 garbage without headers \xff\xfe", 30),
        QByteArray("Subject: cut short\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
                   "Content-Type: text/plain\r\n\r\nhalf a bo"),
        QByteArray("Subject: =?utf-8?B?not base64!?=\r\nDate: yesterday-ish\r\nFrom: <<<>>>\r\n"
                   "Content-Type: text/plain; charset=no-such-charset\r\n"
                   "Content-Transfer-Encoding: base64\r\n\r\n%%%% not base64 %%%%\r\n"),
        QByteArray("Content-Type: multipart/mixed\r\n\r\nno boundary at all\r\n"),
    };
    QTemporaryDir dir;
    int i = 0;
    for (const QByteArray& raw : cases) {
        SCOPED_TRACE(i);
        // Subject, Body and From are then called only to see that they return; what they give for
        // broken input is not fixed here.
        const MailMessage m = MailMessage::fromMime(raw);
        (void)m.Subject();
        (void)m.Body();
        (void)m.From();
        // No case has a date that can be read: one says "yesterday-ish", the others have no Date
        // header.
        EXPECT_FALSE(m.Date().isValid());
        EXPECT_GE(m.NumAttachments(), 0);
        // The number goes up only here, after the trace has used it, so a failure and its saved
        // file carry the same number and no file overwrites another.
        const QString path = dir.filePath(QStringLiteral("%1.eml").arg(i++));
        EXPECT_EQ(m.SaveEml(path), 1);
        // A parsed message is saved as the bytes received, down to an empty file for the empty
        // message, and not as a message rebuilt from its parsed fields.
        EXPECT_EQ(readFile(path), raw);
    }
    // The third case stops in mid-word with no closing boundary. The headers before the cut and
    // the part of the body that arrived must still be readable.
    EXPECT_EQ(MailMessage::fromMime(cases[2]).Subject(), QStringLiteral("cut short"));
    EXPECT_TRUE(MailMessage::fromMime(cases[2]).Body().startsWith(QStringLiteral("half a bo")));
}

TEST(MailMessageSave, WritesWholeFilesOnlyAndReplacesOldOnes) {
    QTemporaryDir dir;
    const MailMessage m = MailMessage::fromMime(QByteArray(kReceived));
    const QString path = dir.filePath(QStringLiteral("57.eml"));
    // The file already there must be replaced as a whole: neither its old text nor a second file
    // name may remain in the folder.
    writeFile(path, "an older, shorter file");
    EXPECT_EQ(m.SaveEml(path), 1);
    EXPECT_EQ(readFile(path), QByteArray(kReceived));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("57.eml")}); // no leftovers

    // SaveEml does not create a missing folder; it reports the failure as 0 and does not throw.
    EXPECT_EQ(m.SaveEml(dir.filePath(QStringLiteral("no-such-folder/58.eml"))), 0);
    QString error;
    EXPECT_TRUE(nuvro::mailcore::syncFolder(dir.path(), &error)) << error.toStdString();
    // A failure is told twice, by the result and by a text in error, so a caller can show the
    // reason.
    EXPECT_FALSE(nuvro::mailcore::syncFolder(dir.filePath(QStringLiteral("no-such-folder")), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(MailBundle, SortByDateAndIndexing) {
    // A null date leaves the Date header out entirely, which gives a message whose date is
    // invalid.
    auto dated = [](const char* date, const char* subject) {
        return MailMessage::fromMime(QByteArray("Subject: ") + subject +
                                     (date ? QByteArray("\r\nDate: ") + date : "") + "\r\n\r\nx\r\n");
    };
    // "early" shows 10:00 but at +0200, which is 08:00 UTC, so it belongs before "late" at 09:07
    // UTC. Sorting by the time as written would swap the two.
    MailBundle bundle({dated("Tue, 05 Mar 2024 09:07:00 +0000", "late"),
                       dated("Tue, 05 Mar 2024 10:00:00 +0200", "early"), dated(nullptr, "undated"),
                       dated("Mon, 04 Mar 2024 09:00:00 +0000", "first")});
    // 1 sorts from oldest to newest and 0 from newest to oldest. In ascending order a message
    // without a date comes before all dated ones.
    bundle.SortByDate(1);
    QStringList order;
    for (qint32 i = 0; i < bundle.MessageCount(); ++i)
        order << bundle.GetMessage(i).Subject();
    EXPECT_EQ(order, (QStringList{"undated", "first", "early", "late"}));
    bundle.SortByDate(0);
    EXPECT_EQ(bundle.GetMessage(0).Subject(), QStringLiteral("late"));
    // Four messages make 0 to 3 the valid indexes. One past the end and a negative index both
    // throw, and no empty message is returned in their place.
    EXPECT_THROW(bundle.GetMessage(4), nuvro::Error);
    EXPECT_THROW(bundle.GetMessage(-1), nuvro::Error);
}

} // namespace
