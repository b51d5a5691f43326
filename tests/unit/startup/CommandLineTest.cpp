/*
 * Passes whole command lines to ClsFunc::Init and checks the function name, the arguments and the
 * log file left in a temporary directory. A line that starts with a digit is read as encoded,
 * three decimal digits per character code; other lines are taken as they stand. Decoding comes
 * first, then the log entry, then the split at semicolons, so a decoding error leaves no log while
 * a failing split leaves one. An empty line does nothing at all.
 */
#include "common/QtPrinters.h"
#include "platform/codepage/Codepage.h"
#include "platform/error/Error.h"
#include "startup/ClsFunc.h"
#include "startup/DecodeCmd.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace nuvro {
namespace {

QByteArray readLog(const QTemporaryDir& dir) {
    QFile f(dir.filePath(QStringLiteral("AlertLog.txt")));
    // A file that cannot be opened reads as empty, so tests that expect no log ask QFile::exists
    // instead.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct LineCase {
    const char* what;
    QString line;
    QString logged; // after "COMMAND: "
    QString funcName;
    QStringList params;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.what;
}

class CommandLineSplit : public testing::TestWithParam<LineCase> {};

TEST_P(CommandLineSplit, LogsTheDecodedLineThenSplitsIt) {
    const LineCase& c = GetParam();
    QTemporaryDir dir;
    ClsFunc f(dir.path(), {});
    f.Init(c.line);

    // The log holds the decoded text in the ANSI code page. Comparing the whole file also proves
    // that just one entry was written.
    EXPECT_EQ(readLog(dir), codepage::toAnsi(QStringLiteral("COMMAND: ") + c.logged) + "\r\n");
    EXPECT_EQ(f.FuncName, c.funcName);
    // Must stop here on a mismatch, since at(k) below has no element for a surplus argument.
    ASSERT_EQ(f.FuncParamCount, c.params.size());
    for (qint16 k = 0; k < f.FuncParamCount; ++k) {
        EXPECT_EQ(f.GetValue(k), c.params.at(k)) << "argument " << k;
    }
}

const QString kHebrewUser = QStringLiteral("\u05E9\u05DC\u05D5\u05DD"); // "shalom"

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineSplit,
    testing::Values(
        LineCase{"plain", "ShowAlarm;x", "ShowAlarm;x", "ShowAlarm", {"x"}},
        LineCase{"encoded", "083104111119065108097114109059120", "ShowAlarm;x", "ShowAlarm", {"x"}},
        LineCase{"encodedHebrew",
                 "083104111119065108097114109059249236229237",
                 "ShowAlarm;" + kHebrewUser,
                 "ShowAlarm",
                 {kHebrewUser}},
        LineCase{"plainHebrew",
                 "ShowAlarm;" + kHebrewUser,
                 "ShowAlarm;" + kHebrewUser,
                 "ShowAlarm",
                 {kHebrewUser}},
        // 31 digits: ten codes, the last digit is dropped.
        LineCase{"trailingDigitDropped", "0650660670680690700710720730749", "ABCDEFGHIJ", "ABCDEFGHIJ", {}},
        // 32 digits: the last two form an eleventh, two-digit code.
        LineCase{
            "trailingTwoDigitCode", "06506606706806907007107207307465", "ABCDEFGHIJA", "ABCDEFGHIJA", {}},
        LineCase{"singleDigitIsEmpty", "7", "", "", {}},
        LineCase{"noSeparator", "ShowAlarm", "ShowAlarm", "ShowAlarm", {}},
        LineCase{"emptyArgument", "ShowAlarm;", "ShowAlarm;", "ShowAlarm", {""}},
        LineCase{"emptyFieldsAndBlanksKept", " a ;;b ; ", " a ;;b ; ", " a ", {"", "b ", " "}},
        LineCase{"eightArguments",
                 "V;1;2;3;4;5;6;7;8",
                 "V;1;2;3;4;5;6;7;8",
                 "V",
                 {"1", "2", "3", "4", "5", "6", "7", "8"}},
        // A code the code page leaves undefined (0xFF) still decodes, as a replacement character.
        LineCase{"undefinedCode", "065255", "A\uFFFD", "A\uFFFD", {}}),
    [](const testing::TestParamInfo<LineCase>& i) { return std::string(i.param.what); });

struct BadLine {
    const char* what;
    QString line;
    qint32 number;
};

void PrintTo(const BadLine& c, std::ostream* os) {
    *os << c.what;
}

class BadEncoding : public testing::TestWithParam<BadLine> {};

TEST_P(BadEncoding, FailsBeforeAnythingIsLogged) {
    QTemporaryDir dir;
    ClsFunc f(dir.path(), {});
    try {
        f.Init(GetParam().line);
        FAIL() << "decoded";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), GetParam().number);
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("AlertLog.txt"))));
    EXPECT_TRUE(f.FuncName.isEmpty());
}

// The first digit alone commits a line to decoding, so "1;x" fails instead of passing as plain
// text. 256 is one above the largest code, and the two-character rest "6x" is checked like a full
// piece.
INSTANTIATE_TEST_SUITE_P(Lines, BadEncoding,
                         testing::Values(BadLine{"letterInPiece", "08a104", kCodeNotANumber},
                                         BadLine{"plainTextAfterDigit", "1;x", kCodeNotANumber},
                                         BadLine{"blankInPiece", "083 104", kCodeNotANumber},
                                         BadLine{"signInPiece", "065-65", kCodeNotANumber},
                                         BadLine{"above255", "065256", kCodeOutOfRange},
                                         BadLine{"shortLastPieceNotANumber", "0656x", kCodeNotANumber}),
                         [](const testing::TestParamInfo<BadLine>& i) { return std::string(i.param.what); });

TEST(CommandLine, EmptyLineChangesNothingAndLogsNothing) {
    QTemporaryDir dir;
    ClsFunc f(dir.path(), {});
    f.Init(QString());
    EXPECT_TRUE(f.FuncName.isEmpty());
    EXPECT_EQ(f.FuncParamCount, 0);
    // Differs from the line "7", which decodes to nothing yet is still logged.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("AlertLog.txt"))));
}

TEST(CommandLine, GetValueOutsideTheArgumentsIsSubscriptOutOfRange) {
    QTemporaryDir dir;
    ClsFunc f(dir.path(), {});
    f.Init(QStringLiteral("ShowAlert;1;m"));
    EXPECT_EQ(f.GetValue(1), QStringLiteral("m"));
    // Two arguments have the indexes 0 and 1, the name not being among them, so these are the
    // nearest values outside.
    for (const qint16 index : {qint16(-1), qint16(2)}) {
        try {
            f.GetValue(index);
            ADD_FAILURE() << "index " << index;
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), errnum::SubscriptOutOfRange);
        }
    }
}

// The count is 16 bits; a line with more pieces must not wrap round to a small count.
TEST(CommandLine, MoreArgumentsThanTheCountHoldsFailAfterLogging) {
    QTemporaryDir dir;
    ClsFunc f(dir.path(), {});
    f.Init(QStringLiteral("V") + QString(32767, QLatin1Char(';')));
    // One empty argument per semicolon, up to the largest 16-bit count.
    EXPECT_EQ(f.FuncParamCount, 32767);

    ClsFunc g(dir.path(), {});
    // 65537 arguments would wrap round to a count of 1.
    EXPECT_THROW(g.Init(QStringLiteral("ShowAlarm") + QString(65537, QLatin1Char(';'))), Error);
    EXPECT_EQ(g.FuncParamCount, 0);
    // Both objects append to the same log: one entry for the line that fitted and one for the line
    // that failed in the split.
    EXPECT_EQ(readLog(dir).count("\r\n"), 2);
}

} // namespace
} // namespace nuvro
