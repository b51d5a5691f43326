/*
 * Feeds raw messages through IncomingFiles, whose callback registers every arriving file with a
 * ParseBeside so that parsing can start before the last byte is written. One test compares the
 * messages that come out with those MailMessage::fromMime makes from the complete bytes. The other
 * stops halfway through a message, discards the parse and then removes the files. In both, the
 * parser is declared before the IncomingFiles whose callback refers to it, so it outlives that
 * callback.
 */
#include "platform/mail/ParseBeside.h"

#include "common/QtPrinters.h"
#include "platform/mail/IncomingFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using nuvro::mailcore::ArrivingFile;
using nuvro::mailcore::IncomingFiles;
using nuvro::mailcore::MailMessage;
using nuvro::mailcore::ParseBeside;

namespace {

QByteArray withAttachment(qsizetype attachmentLines) {
    QByteArray raw = "From: Dan <dan@example.test>\r\nSubject: =?utf-8?B?16rXmdec?=\r\nMIME-Version: 1.0\r\n"
                     "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
                     "Content-Type: text/plain; charset=utf-8\r\n\r\nsee attached\r\n--b\r\n"
                     "Content-Type: application/octet-stream\r\n"
                     "Content-Disposition: attachment; filename=a.bin\r\n"
                     "Content-Transfer-Encoding: base64\r\n\r\n";
    for (qsizetype i = 0; i < attachmentLines; ++i) {
        // A line is 76 letters of the base64 alphabet plus CRLF, 78 bytes in all, so 20000 lines
        // make 1,560,000 bytes. The letter moves on with the line number, so a lost or swapped
        // block would change the decoded content.
        raw += QByteArray(76, static_cast<char>('A' + i % 26)) + "\r\n";
    }
    return raw + "--b--\r\n";
}

struct Fed {
    QList<MailMessage> messages;
    QStringList paths;
};

// Writes the messages through IncomingFiles in small pieces, now and then pausing so that the
// parse catches up with the writing and has to wait for the next bytes.
Fed feed(const QString& folder, const QList<QByteArray>& raws) {
    ParseBeside parser(raws.size());
    Fed fed;
    IncomingFiles files(folder,
                        [&](qsizetype index, const QString& path, std::shared_ptr<ArrivingFile> arriving) {
                            // The index doubles as the server id, which lets the test tell whether
                            // a result ended up in the slot of its own message.
                            parser.add(index, path, QByteArray::number(index), std::move(arriving));
                        });
    for (qsizetype index = 0; index < raws.size(); ++index) {
        const QByteArray& raw = raws.at(index);
        constexpr qsizetype kPiece = 1000;
        // An empty message skips this loop, so finish() is called for it without any write()
        // before; it must still yield a path and a message.
        for (qsizetype at = 0; at < raw.size(); at += kPiece) {
            EXPECT_TRUE(files.write(index, QByteArrayView(raw).sliced(at, qMin(kPiece, raw.size() - at))));
            // The pause falls after the pieces at 0, 200000, 400000 and so on: the large message
            // pauses eight times, a short one once after its first piece.
            if (at % (200 * kPiece) == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        fed.paths.append(files.finish(index));
    }
    // Taken once every file is finished, because a parse can't reach the end of a message that is
    // still being written.
    fed.messages = parser.take();
    return fed;
}

TEST(ParseWhileArriving, MessagesParsedAsTheyArriveReadAsWhenParsedWhole) {
    const QList<QByteArray> raws = {
        withAttachment(20000), // 1.5 MB: many blocks of the file, and the parse waits between them
        "Subject: plain\r\n\r\nline 1\r\nline 2\r\n",
        "this first line is no header\r\n" + QByteArray(300 * 1024, 'x'), // the whole is the text
        "",
        withAttachment(3),
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Fed fed = feed(dir.path(), raws);
    // Must stop the test on a mismatch, since the loop below indexes both lists by the same i.
    ASSERT_EQ(fed.messages.size(), raws.size());
    for (qsizetype i = 0; i < raws.size(); ++i) {
        SCOPED_TRACE(i);
        const MailMessage whole = MailMessage::fromMime(raws.at(i));
        const MailMessage& arrived = fed.messages.at(i);
        EXPECT_EQ(arrived.FilePath(), fed.paths.at(i));
        EXPECT_EQ(arrived.ServerId(), QByteArray::number(i));
        EXPECT_EQ(arrived.Subject(), whole.Subject());
        EXPECT_EQ(arrived.From(), whole.From());
        EXPECT_EQ(arrived.Body(), whole.Body());
        EXPECT_EQ(arrived.NumAttachments(), whole.NumAttachments());
    }
}

TEST(ParseWhileArriving, AFetchThatFailsMidMessageEndsItsParseAndLeavesNoFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray raw = withAttachment(2000);
    ParseBeside parser(2);
    IncomingFiles files(dir.path(),
                        [&](qsizetype index, const QString& path, std::shared_ptr<ArrivingFile> arriving) {
                            parser.add(index, path, {}, std::move(arriving));
                        });
    // Message 0 is complete and message 1 stays half written, so the clean-up has to cope with a
    // finished file as well as an open one.
    ASSERT_TRUE(files.write(0, raw));
    ASSERT_FALSE(files.finish(0).isEmpty());
    ASSERT_TRUE(files.write(1, QByteArrayView(raw).first(raw.size() / 2)));
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the parse now waits for message 1

    // As a fetch that failed: the parse under way must end though its bytes never come.
    parser.discard();
    files.removeAll();
    // The file of message 0 must be gone too, although it was finished normally.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

} // namespace
