/*
 * Runs Pop3Replies over byte streams held in memory and checks how it splits them into status
 * lines and dot-terminated data blocks. The caller decides what comes next: after a status line
 * that announces data it calls data(), otherwise it goes straight on to the next statusLine(). The
 * streams are cut into pieces of a chosen size, so line ends and terminators can fall across two
 * reads.
 */
#include "platform/mail/Pop3Replies.h"

#include <QList>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

using nuvro::mailcore::Pop3Replies;

namespace {

// A stream that hands out its bytes in pieces of a fixed size, then ends.
Pop3Replies::Source pieces(const QByteArray& bytes, qsizetype piece) {
    // The position is shared, so copies of the returned callable go on from the same place instead
    // of starting again.
    auto pos = std::make_shared<qsizetype>(0);
    return [bytes, piece, pos](char* into, qint64 room) -> qint64 {
        // The smallest of the piece, the caller's room and the bytes left; once the stream is used
        // up this is 0, which signals the end.
        const qsizetype n = std::min({piece, static_cast<qsizetype>(room), bytes.size() - *pos});
        std::memcpy(into, bytes.constData() + *pos, static_cast<std::size_t>(n));
        *pos += n;
        return n;
    };
}

} // namespace

// Pipelined replies arrive back to back and split anywhere; every split must read the same.
TEST(Pop3Replies, PipelinedRepliesReadTheSameHoweverTheBytesArrive) {
    // Covers a stuffed dot (\"..dot\" reads as \".dot\", \"...\" as \"..\"), an error reply
    // without data, bare LF line ends and a data block that is empty.
    const QByteArray stream = "+OK 3 octets\r\n"
                              "Subject: a\r\n\r\n..dot\r\n...\r\nend\r\n.\r\n"
                              "-ERR no such message\r\n"
                              "+OK\n"
                              "lf only\n.\n"
                              "+OK\r\n.\r\n";
    for (qsizetype piece = 1; piece <= stream.size(); ++piece) {
        SCOPED_TRACE(piece);
        Pop3Replies replies(pieces(stream, piece));
        EXPECT_EQ(replies.statusLine(), QByteArray("+OK 3 octets"));
        QByteArray first;
        ASSERT_EQ(replies.data(first), Pop3Replies::Outcome::Complete);
        EXPECT_EQ(first, QByteArray("Subject: a\r\n\r\n.dot\r\n..\r\nend\r\n"));
        EXPECT_EQ(replies.statusLine(), QByteArray("-ERR no such message"));
        EXPECT_EQ(replies.statusLine(), QByteArray("+OK"));
        QByteArray second;
        ASSERT_EQ(replies.data(second), Pop3Replies::Outcome::Complete);
        EXPECT_EQ(second, QByteArray("lf only\n"));
        EXPECT_EQ(replies.statusLine(), QByteArray("+OK"));
        QByteArray empty;
        ASSERT_EQ(replies.data(empty), Pop3Replies::Outcome::Complete);
        EXPECT_TRUE(empty.isEmpty());
        EXPECT_EQ(replies.statusLine(), std::nullopt);
    }
}

TEST(Pop3Replies, CutOffDataIsNeverComplete) {
    // The cuts fall before the final dot, right after it, and between its CR and LF: a dot counts
    // as the terminator only with its line end.
    for (const QByteArray& cut : {QByteArray("line\r\n"), QByteArray("line\r\n."), QByteArray("line\r\n.\r"),
                                  QByteArray("no line end")}) {
        SCOPED_TRACE(cut.toStdString());
        Pop3Replies replies(pieces(cut, 4));
        QByteArray out;
        EXPECT_EQ(replies.data(out), Pop3Replies::Outcome::Ended);
    }
}

TEST(Pop3Replies, ProgressSeesEveryByteAndCanCancel) {
    QByteArray body;
    for (int i = 0; i < 5000; ++i)
        body += "line " + QByteArray::number(i) + "\r\n";
    Pop3Replies replies(pieces(body + ".\r\n", 1000));
    qint64 seen = 0;
    QByteArray out;
    ASSERT_EQ(replies.data(out, [&](qint64 n) { return (seen += n) >= 0; }), Pop3Replies::Outcome::Complete);
    EXPECT_EQ(out, body);
    // The closing \".\\r\\n\" isn't reported as progress. The sizes can be compared directly
    // because no line of the body starts with a dot, so nothing is unstuffed.
    EXPECT_EQ(seen, body.size());

    Pop3Replies cancelled(pieces(body + ".\r\n", 1000));
    QByteArray part;
    // The callback refuses at its first call, which must give Cancelled rather than Ended.
    EXPECT_EQ(cancelled.data(part, [](qint64) { return false; }), Pop3Replies::Outcome::Cancelled);
}
