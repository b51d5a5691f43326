#include "popups/PrintWrapped.h"

#include "platform/error/Error.h"
#include "unit/popups/FixedWidthBox.h"

#include <gtest/gtest.h>

namespace nuvro::popups {
namespace {

using testing::FixedWidthBox;
using Print = FixedWidthBox::Print;

struct LayoutCase {
    const char* name;
    qint32 width;
    QString text;
    QStringList lines;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

class PrintWrappedLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PrintWrappedLayout, LaysOutLines) {
    const LayoutCase& c = GetParam();
    FixedWidthBox box(c.width, 10000);
    PrintWrapped(box, c.text);
    EXPECT_EQ(box.lines(), c.lines);
}

// Boxes of 10 twips per character: width 100 holds ten characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrintWrappedLayout,
    ::testing::Values(
        // A too-wide piece starts a new line indented by one space; the piece that exactly
        // reaches the edge stays ("foo" ends at 100).
        LayoutCase{"wrap", 100, "hello world foo", {" hello ", " world foo"}},
        // The space decides even where another break character comes first.
        LayoutCase{"space_decides", 100, "a.b,c d", {" a.b,c d"}},
        // Without spaces the other break characters cut the text.
        LayoutCase{"punctuation_breaks", 70, "aa.bb,cc", {" aa.bb,", "cc"}},
        // Several spaces print one piece each, so all of them show.
        LayoutCase{"spaces_kept", 100, "a   b", {" a   b"}},
        // A tail without break characters is cut at the edge: nothing lost, nothing repeated.
        LayoutCase{"tail_cut_exact", 50, "abcdefghijklmnop", {" abcd", "efghi", "jklmn", "op"}},
        LayoutCase{"tail_cut_overflow", 45, "abcdefghijk", {" abc", "defg", "hijk"}},
        // A CR LF inside the message starts a line without the indent.
        LayoutCase{"line_break_in_text", 100, "ab\r\ncd ef", {" ab", "cd ef"}},
        // A piece wider than the box moves down even from an empty line and runs past the edge.
        LayoutCase{"wider_than_box", 50, "a bbbbbbbbb c d", {" a ", " bbbbbbbbb ", " c d"}},
        // After such a piece a tail without break characters starts on the next line.
        LayoutCase{"tail_after_overlong_piece", 50, "wwwwwwwwwwww abc", {" ", " wwwwwwwwwwww ", "abc"}},
        LayoutCase{"trailing_spaces_dropped", 100, "ab   ", {" ab"}}),
    [](const ::testing::TestParamInfo<LayoutCase>& p) { return std::string(p.param.name); });

TEST(PrintWrapped, EmptyOrBlankMessagePrintsOneSpace) {
    for (const QString& text : {QString(), QStringLiteral("    ")}) {
        FixedWidthBox box(100, 1000);
        PrintWrapped(box, text);
        EXPECT_EQ(box.prints(), (QList<Print>{{" ", false}}));
    }
}

TEST(PrintWrapped, TwoWordsArePrintedAsThreePieces) {
    FixedWidthBox box(1000, 1000);
    PrintWrapped(box, QStringLiteral("ab cd"));
    EXPECT_EQ(box.prints(), (QList<Print>{{" ", false}, {"ab ", false}, {"cd", true}}));
}

TEST(PrintWrapped, FirstTableCharacterPresentDecidesNotTheEarliest) {
    FixedWidthBox box(1000, 1000);
    PrintWrapped(box, QStringLiteral("a,b.c"));
    EXPECT_EQ(box.prints(), (QList<Print>{{" ", false}, {"a,b.", false}, {"c", true}}));
}

TEST(PrintWrapped, StopsAfterThePrintThatPassesTheBoxHeight) {
    // Lines start at y 100; with a height of 250 the print that reaches y 300 is the last.
    FixedWidthBox box(50, 250);
    PrintWrapped(box, QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
    EXPECT_EQ(box.lines(), (QStringList{" abcd", "efghi"}));
    EXPECT_EQ(box.currentY(), 300);
}

TEST(PrintWrapped, BoxNarrowerThanOneCharacterPrintsNothingUntilFull) {
    FixedWidthBox box(5, 450);
    PrintWrapped(box, QStringLiteral("abc"));
    // Even the leading space is too wide and moves down; then each pass prints an empty line
    // until y has passed 450.
    EXPECT_EQ(box.lines(), (QStringList{"", "  "}));
    EXPECT_EQ(box.prints(), (QList<Print>{{"\r\n  ", false}, {"", true}, {"", true}, {"", true}}));
    EXPECT_EQ(box.currentY(), 500);
}

TEST(PrintWrapped, BreakPositionPast16BitsIsAnOverflow) {
    const auto layout = [](qsizetype letters) {
        FixedWidthBox box(1000000, 1000000);
        PrintWrapped(box, QString(letters, u'x') + QStringLiteral(" y"));
    };
    // The deciding space sits at position letters + 1 of the remaining text.
    EXPECT_NO_THROW(layout(32765));
    try {
        layout(32766);
        FAIL() << "no overflow";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), errnum::Overflow);
    }
}

} // namespace
} // namespace nuvro::popups
