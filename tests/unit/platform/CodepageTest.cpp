/*
 * Checks the conversion between Unicode text and a one-byte Hebrew code page, both as whole
 * strings and code by code. Text goes through toAnsi and back through fromAnsi, and characters
 * without a counterpart are replaced, not dropped.
 */
#include "platform/codepage/Codepage.h"

#include <gtest/gtest.h>

using namespace nuvro::codepage;

namespace {

TEST(CodepageTest, HebrewRoundTripsByteForByte) {
    const QString text = QString::fromUtf8("שלום עולם, תזכורת ₪ 123 \"א\"");
    const QByteArray bytes = toAnsi(text);
    EXPECT_EQ(bytes.left(4), QByteArray("\xF9\xEC\xE5\xED"));
    // Equal sizes hold because each character here, the shekel sign included, has a single byte.
    EXPECT_EQ(bytes.size(), text.size());
    EXPECT_EQ(fromAnsi(bytes), text);
}

TEST(CodepageTest, PointedLettersKeepOneCharacterPerByte) {
    // ש with a shin dot and a qamats: three bytes, three characters, never one precomposed one.
    const QByteArray bytes("\xF9\xD1\xC8", 3);
    const QString text = fromAnsi(bytes);
    ASSERT_EQ(text.size(), 3);
    EXPECT_EQ(text, QString::fromUtf8("\u05E9\u05C1\u05B8"));
    EXPECT_EQ(toAnsi(text), bytes);
}

TEST(CodepageTest, MissingCharactersBecomeQuestionMarks) {
    // The emoji is two UTF-16 units in the QString but must yield one question mark.
    EXPECT_EQ(toAnsi(QString::fromUtf8("aЖb中c😀d")), QByteArray("a?b?c?d"));
    EXPECT_EQ(fromAnsi(QByteArray("a\xFF", 2)), QString::fromUtf8("a\uFFFD")); // 0xFF is undefined
}

TEST(CodepageTest, SingleCodes) {
    EXPECT_EQ(ansiChar(65), QChar('A'));
    EXPECT_EQ(ansiChar(224), QChar(0x05D0)); // alef
    EXPECT_EQ(ansiChar(128), QChar(0x20AC)); // euro sign
    EXPECT_FALSE(ansiChar(255).has_value());
    EXPECT_FALSE(ansiChar(256).has_value());
    EXPECT_FALSE(ansiChar(-1).has_value());
}

} // namespace
