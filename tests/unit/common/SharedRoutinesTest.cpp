/*
 * Checks small shared routines one by one: reading a column value as a boolean, laying out and
 * showing an error report, and appending to the activity log. Message boxes go to a handler set by
 * the test and logs go to temporary folders, so the tests can read back what was shown and
 * written.
 */
#include "common/ActivityLog.h"
#include "common/ErrorReport.h"
#include "common/MessageBox.h"
#include "common/QtPrinters.h"
#include "common/TextToBool.h"
#include "platform/error/Error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace nuvro {
namespace {

// Letter case is ignored, but nothing is trimmed or parsed as a number, so " no", "0.0" and "00"
// are true. Empty text is true as well.
TEST(TextToBool, FalseOnlyForNullAndTheThreeFalseWords) {
    // A null that still has the type QString. Testing only for an invalid variant would miss it
    // and see empty text, which counts as true.
    const QVariant nullText(QMetaType::fromType<QString>()); // a NULL column
    EXPECT_FALSE(TextToBool(QVariant()));
    EXPECT_FALSE(TextToBool(nullText));
    for (const char* t : {"0", "No", "FALSE", "false", "nO"}) {
        EXPECT_FALSE(TextToBool(QString::fromLatin1(t))) << t;
    }
    for (const char* t : {"", "1", "-1", "yes", "True", " no", "no ", "0.0", "00"}) {
        EXPECT_TRUE(TextToBool(QString::fromLatin1(t))) << '"' << t << '"';
    }
    // Column values of other types go through their text.
    EXPECT_FALSE(TextToBool(0));
    // The variant turns this into the text "false", one of the false words.
    EXPECT_FALSE(TextToBool(false));
    EXPECT_TRUE(TextToBool(-1));
}

TEST(ErrorReport, TextWithoutPlaceHasNoLinePartAndEndsWithTheDescription) {
    const ErrorInfo err{-2147467259, "Provider", "Cannot open", 12};
    EXPECT_EQ(errorReportText(err, {}), QStringLiteral("-2147467259\r\n\r\nProvider\r\n\r\nCannot open"));
}

TEST(ErrorReport, TextWithPlaceAlwaysHasTheLinePart) {
    const ErrorInfo numbered{13, "Mail", "Type mismatch", 126};
    EXPECT_EQ(errorReportText(numbered, "GetEmails"),
              QStringLiteral("Line: 126\r\n13\r\n\r\nMail\r\n\r\nType mismatch\r\n\r\nGetEmails"));
    const ErrorInfo unnumbered{5, "", "", 0};
    EXPECT_EQ(errorReportText(unnumbered, "x"), QStringLiteral("Line: 0\r\n5\r\n\r\n\r\n\r\n\r\n\r\nx"));
}

TEST(ErrorReport, ShowsTheReportAsAnErrorThenClearsTheError) {
    QStringList shown;
    setMessageBoxHandler([&](const QString& text, MessageIcon icon) {
        shown << text;
        EXPECT_EQ(icon, MessageIcon::Error);
    });
    ErrorInfo err = ErrorInfo::from(Error(53, "Mail", "File not found"), 110);
    // Empties err, so the expected text below is built from a fresh ErrorInfo with the same
    // values.
    ShowErrorReport(err, "OrvNuvroAlertBox.OrvAlert.SendEmails");
    // The handler captures the local list by reference and must be removed before the test
    // returns.
    setMessageBoxHandler({});

    EXPECT_EQ(shown, QStringList{errorReportText({53, "Mail", "File not found", 110},
                                                 "OrvNuvroAlertBox.OrvAlert.SendEmails")});
    EXPECT_EQ(err.number, 0);
    EXPECT_TRUE(err.source.isEmpty());
    EXPECT_TRUE(err.description.isEmpty());
    EXPECT_EQ(defaultCaption(), QStringLiteral("NuvroAlerts"));
}

TEST(ActivityLog, AppendsWindows1255LinesWithCrLf) {
    QTemporaryDir dir;
    const QString hebrew = QStringLiteral("COMMAND: ShowAlarm;\u05D3\u05E0\u05D4 \u20AC \u4E2D");
    // Writing the same text twice shows that the log is extended and not replaced. The empty text
    // after it still produces a line break.
    WriteLog(hebrew, dir.path());
    WriteLog(hebrew, dir.path());
    WriteLog(QString(), dir.path());

    QFile f(activityLogPath(dir.path()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // dalet nun he, the euro sign, and a character the code page lacks.
    const QByteArray line("COMMAND: ShowAlarm;\xE3\xF0\xE4 \x80 ?\r\n");
    EXPECT_EQ(f.readAll(), line + line + "\r\n");
    EXPECT_EQ(QFileInfo(f).fileName(), QStringLiteral("AlertLog.txt"));
}

TEST(ActivityLog, ALogThatCannotBeOpenedFailsTheCall) {
    QTemporaryDir dir;
    // A folder with the log's own name makes opening the file fail.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("AlertLog.txt")));
    try {
        WriteLog(QStringLiteral("COMMAND: x"), dir.path());
        FAIL() << "written";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), kLogAccessError);
        EXPECT_TRUE(e.description().contains(QLatin1String("AlertLog.txt")));
    }
}

} // namespace
} // namespace nuvro
