/*
 * Checks the parts of sending and downloading mail that can be run without a server or a database:
 * progress arithmetic, splitting of recipients and attachments, account queries, message stamps
 * and file paths, and errors tied to a statement number. Each routine is called directly with
 * fixed values. The queries are compared as whole texts, so a changed column order fails too.
 */
#include "mail/AccountQueries.h"
#include "mail/MailProgress.h"
#include "mail/NumberedError.h"
#include "mail/SendArguments.h"
#include "mail/StoredMessage.h"
#include "platform/error/Error.h"

#include <QDir>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace nuvro;
using namespace nuvro::mail;

// The range applies to the rounded value: 32767.4 becomes 32767 and -32768.5 goes to the even
// -32768, so both fit. 32767.5 would become 32768 and raises Overflow.
TEST(MailProgressTest, ConvertsTo16BitHalvesToEven) {
    const struct {
        double in;
        qint16 out;
    } cases[] = {{0.5, 0},   {1.5, 2},    {2.5, 2},         {-0.5, 0},          {-1.5, -2},
                 {-2.5, -2}, {16.67, 17}, {32767.4, 32767}, {-32768.5, -32768}, {12.5, 12}};
    for (const auto& c : cases) {
        EXPECT_EQ(toInt16(c.in), c.out) << c.in;
    }
    for (double bad : {32767.5, 40000.0, -32769.0}) {
        try {
            toInt16(bad);
            // Records the failure and lets the loop go on to the remaining values, where FAIL
            // would leave the test.
            ADD_FAILURE() << bad << " converted";
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), errnum::Overflow);
        }
    }
}

// Halves go to the even neighbour here as well: 8 messages give 12.5 and so 12, 40 give 2.5 and so
// 2. From 200 messages on, 100 / count is at most 0.5 and the step is 0.
TEST(MailProgressTest, PerMessageStepIsHundredOverCountRounded) {
    const struct {
        qint16 count;
        qint16 step;
    } cases[] = {{1, 100}, {3, 33}, {6, 17}, {8, 12}, {40, 2}, {67, 1}, {200, 0}, {32767, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(perMessageStep(c.count), c.step) << c.count;
    }
}

TEST(MailProgressTest, BarFollowsThePercentageFromWhereItWasReset) {
    MailProgress bar;
    bar.value = 42;
    // Left over from an earlier run. If reset did not clear it, the first percentDone(10) would
    // move the bar by 10 - 77 = -67.
    bar.mLastPercent = 77;
    bar.reset(100);
    EXPECT_EQ(bar.value, 0);
    EXPECT_EQ(bar.mLastPercent, 0);

    for (int percent : {10, 35, 35, 99, 100}) {
        bar.percentDone(percent);
        EXPECT_EQ(bar.value, percent);
        EXPECT_EQ(bar.mLastPercent, percent);
    }
    // A component that starts a new count moves the bar back by the difference.
    bar.percentDone(20);
    EXPECT_EQ(bar.value, 20);
}

// Six steps of 17 add 102 to the 100 already reached, so value is 202 with a maximum of 200. Only
// shownValue is held within the limits; value keeps the sum, and -300 takes it to -98, shown as 0.
TEST(MailProgressTest, DownloadStepsPassTheMaximumUnclamped) {
    MailProgress bar;
    bar.reset(200);
    bar.percentDone(100);
    const qint16 step = perMessageStep(6);
    for (int i = 0; i < 6; ++i) {
        bar.AdvanceProgBar(step);
    }
    EXPECT_EQ(bar.value, 202);
    EXPECT_EQ(bar.shownValue(), 200);
    bar.AdvanceProgBar(-300);
    EXPECT_EQ(bar.shownValue(), 0);
}

// Addresses are split at semicolons and trimmed, and empty parts are kept. Empty text therefore
// gives one empty address, not an empty list.
TEST(SendArgumentsTest, SplitsRecipientsAsTheVerbReceivesThem) {
    const struct {
        QString sTo;
        QStringList addresses;
    } cases[] = {
        {"a@x.org; b@y.org", {"a@x.org", "b@y.org"}},
        {"  a@x.org  ", {"a@x.org"}},
        {"a@x.org;", {"a@x.org", ""}},
        {"", {""}},
        {"a@x.org;;b@y.org", {"a@x.org", "", "b@y.org"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(recipientAddresses(c.sTo), c.addresses) << c.sTo.toStdString();
    }
}

// Unlike addresses, paths keep their blanks, and empty text gives no path at all. A trailing
// semicolon still adds an empty one.
TEST(SendArgumentsTest, SplitsAttachmentsUntrimmed) {
    const struct {
        QString sFile;
        QStringList paths;
    } cases[] = {
        {"", {}},
        {"/d/a b.pdf", {"/d/a b.pdf"}},
        {"/d/a.pdf;", {"/d/a.pdf", ""}},
        {"/d/a.pdf; /d/b.pdf ", {"/d/a.pdf", " /d/b.pdf "}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(attachmentPaths(c.sFile), c.paths) << c.sFile.toStdString();
    }
}

// All three dialects use single quotes here and double the ones inside the name, so the double
// quotes around x stay as they are for Access. SQLite needs COLLATE NOCASE because its = compares
// text by letter case by default.
TEST(AccountQueriesTest, SendQueryPerDialect) {
    const QString head =
        "SELECT OGPort, OGSSL, tblBankOwnerEmail.EmailOG, tblBankOwnerEmail.EmailAddress, "
        "tblBankOwnerEmail.EmailLogin, tblBankOwnerEmail.EmailPws FROM tblBankOwner INNER JOIN "
        "tblBankOwnerEmail ON tblBankOwner.Oid = tblBankOwnerEmail.Oid WHERE "
        "tblBankOwner.OwenrName = ";
    EXPECT_EQ(sendAccountQuery("o'neil \"x\"", data::Dialect::Access).sql,
              head + "'o''neil \"x\"' AND LEN(tblBankOwnerEmail.EmailOG) > 0");
    EXPECT_EQ(sendAccountQuery("o'neil", data::Dialect::SQLServer).sql,
              head + "N'o''neil' AND LEN(tblBankOwnerEmail.EmailOG) > 0");
    EXPECT_EQ(sendAccountQuery("o'neil", data::Dialect::SQLite).sql,
              head + "'o''neil' COLLATE NOCASE AND LENGTH(tblBankOwnerEmail.EmailOG) > 0");
}

TEST(AccountQueriesTest, DownloadQueryPerDialect) {
    const QString head = "SELECT tblBankOwnerEmail.EmailPOP3, tblBankOwnerEmail.EmailOG, "
                         "tblBankOwnerEmail.EmailLogin, tblBankOwnerEmail.EmailPws FROM tblBankOwner INNER "
                         "JOIN tblBankOwnerEmail ON tblBankOwner.Oid = tblBankOwnerEmail.Oid WHERE "
                         "tblBankOwner.OwenrName = ";
    const QString name = "d\"a'n";
    // Access gets a double-quoted literal in this query, unlike the send query, so the double
    // quote in the name is doubled and the single quote is left alone.
    EXPECT_EQ(downloadAccountQuery(name, data::Dialect::Access).sql, head + "\"d\"\"a'n\"");
    EXPECT_EQ(downloadAccountQuery(name, data::Dialect::SQLServer).sql, head + "N'd\"a''n'");
    EXPECT_EQ(downloadAccountQuery(name, data::Dialect::SQLite).sql, head + "'d\"a''n' COLLATE NOCASE");
    EXPECT_EQ(messageTableQuery(), "SELECT * FROM tblCaseActEmails WHERE msgID=0");
}

// The day comes before the month, and seconds are cut off, so 09:07:41 stays 09:07.
TEST(StoredMessageTest, StampsAndFilePath) {
    const QDateTime date(QDate(2024, 3, 5), QTime(9, 7, 41));
    EXPECT_EQ(msgDateText(date), "05/03/24");
    EXPECT_EQ(msgTimeText(date), "09:07");
    EXPECT_EQ(msgTimeText(QDateTime(QDate(1999, 12, 31), QTime(23, 59))), "23:59");
    EXPECT_EQ(msgDateText(QDateTime(QDate(1999, 12, 31), QTime(23, 59))), "31/12/99");

    // The folder is passed with its trailing separator, because none is expected to be added
    // before tmpEmails. Native separators let the comparison hold on each platform.
    const QString shared = QDir::toNativeSeparators("/office/shared/");
    const QString sep = QDir::separator();
    EXPECT_EQ(emlFilePath(shared, 57), shared + "tmpEmails" + sep + "57.eml");
}

// An Error hands over its number, source and description unchanged. For another exception the test
// fixes only the text from what() and requires a nonzero number.
TEST(NumberedErrorTest, KeepsTheErrorAndItsStatementNumber) {
    const ErrorInfo fromError =
        errorAt(std::make_exception_ptr(Error(errnum::Overflow, "NuvroAlerts", "Overflow")), 208);
    EXPECT_EQ(fromError.number, errnum::Overflow);
    EXPECT_EQ(fromError.source, "NuvroAlerts");
    EXPECT_EQ(fromError.description, "Overflow");
    EXPECT_EQ(fromError.line, 208);

    const ErrorInfo other = errorAt(std::make_exception_ptr(std::runtime_error("disk gone")), 200);
    EXPECT_NE(other.number, 0);
    EXPECT_EQ(other.description, "disk gone");
    EXPECT_EQ(other.line, 200);
}
