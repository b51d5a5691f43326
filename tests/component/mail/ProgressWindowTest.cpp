/*
 * Checks the mail progress windows as widgets: their layout, the limits of the bar, what a failed
 * display reports, and which window starts the killer when it closes. The tests drive the windows
 * directly through DisplayAlert, show and closeRequest, or call the mail verbs without any server
 * running. Some of them set process-wide state, the popup counter and the application folder,
 * before the call that reads it.
 */
#include "MailOffice.h"
#include "common/CloseAppIfIdle.h"
#include "mail/MailVerbs.h"
#include "mail/frmEmail.h"
#include "mail/frmSendEmail.h"
#include "popups/frmAlert.h"

#include <QThread>

using namespace nuvro;
using namespace nuvro::mail;

namespace {

class ProgressWindowTest : public MailOffice {
protected:
    bool needsServers() const override { return false; }
};

TEST_F(ProgressWindowTest, DisplayKeepsTheWindowHiddenAtItsHeightWithTheBar) {
    frmEmail w;
    w.DisplayAlert(QStringLiteral("מוריד פרטי דואל חדשים..."), QStringLiteral("title"), -1, false, false);

    const popups::PopupFrame& f = w.frame();
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.mStarted());
    EXPECT_EQ(f.fields().mMode, 2);
    EXPECT_EQ(f.window().height, 2370) << "the mail windows keep their height in mode 2";
    EXPECT_TRUE(f.timer1Enabled());
    EXPECT_FALSE(w.pBar()->isHidden());

    // Shown by the work routine: the layout keeps 750 twips under the message for the bar.
    w.show();
    // The height comes to 1180, so the message ends at 1540 twips and the bar, from 1920 to 2175,
    // stays clear of it within the 2370 of the window. The extra parentheses keep the macro from
    // splitting the braces at their commas.
    EXPECT_EQ(f.picLbl(), (popups::TwipsRect{80, 360, 3425, 2370 - 360 - 80 - 750}));
    EXPECT_EQ(w.pBar()->geometry(), w.toPixels({120, 1920, 3375, 255}));
    w.frame().closeRequest();
}

// The state keeps the plain sum while the bar is held to 0..100: 0 + 150 gives 150 shown as 100,
// then 150 - 200 gives -50 shown as 0. Had the state been clipped too, the second step would give
// -100.
TEST_F(ProgressWindowTest, BarShowsValuesPastItsRangeAtItsEnds) {
    frmSendEmail w;
    w.AdvanceProgBar(150);
    EXPECT_EQ(w.progressState().value, 150);
    EXPECT_EQ(w.pBar()->value(), 100);
    w.AdvanceProgBar(-200);
    EXPECT_EQ(w.progressState().value, -50);
    EXPECT_EQ(w.pBar()->value(), 0);
}

TEST_F(ProgressWindowTest, FailedDisplayIsReportedBySendEmailsOnlyWithItsStatement) {
    popups::gPopupCount = 32767; // the next display overflows the stacking counter

    SendEmails(QStringLiteral("bob@example.test"), QStringLiteral("dana"), QString(), QString(), QString(),
               QString(), QString());
    // The counter is not reset between the two verbs, so the single box expected below has to
    // cover both calls.
    GetEmails(QStringLiteral("dana"), true);

    ASSERT_EQ(boxes.size(), 1u) << "GetEmails ends silently";
    EXPECT_EQ(boxes[0].icon, MessageIcon::Error);
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("Line: 130\r\n6\r\n")))
        << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.endsWith(QStringLiteral("\r\n\r\nOrvNuvroAlertBox.OrvAlert.SendEmails")));
    // The counter is global and outlives this test; later displays must not start from the
    // overflow.
    popups::gPopupCount = 0;
}

// Which windows end the run when the user closes the last one: the send window does, the alert and
// the download window never do. A stand-in killer in the office's folder records each start.
TEST_F(ProgressWindowTest, OnlyClosingTheSendWindowStartsTheKiller) {
    const QString log = QDir(folder()).filePath(QStringLiteral("killer.log"));
    QFile killer(QDir(folder()).filePath(killerFileName()));
    ASSERT_TRUE(killer.open(QIODevice::WriteOnly));
    // Each start appends one line with its arguments, so counting lines counts starts.
    killer.write("#!/bin/sh\necho \"$@\" >> \"" + log.toUtf8() + "\"\n");
    killer.close();
    // The file just written is not executable by default and could not be started.
    killer.setPermissions(killer.permissions() | QFileDevice::ExeOwner);
    globals().gDirAppPath = folder();

    const auto starts = [&log](int atLeast) {
        // When no start is expected, an unwanted one gets half a second to appear; an expected one
        // gets up to ten seconds, but the loop ends as soon as its line is there.
        QDeadlineTimer deadline(atLeast > 0 ? 10000 : 500);
        QStringList lines;
        do {
            QThread::msleep(20);
            QFile f(log);
            lines = f.open(QIODevice::ReadOnly)
                        ? QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)
                        : QStringList();
        } while (lines.size() < qMax(atLeast, 1) && !deadline.hasExpired());
        return lines.size();
    };
    popups::frmAlert alert;
    frmEmail download;
    frmSendEmail sending;
    alert.DisplayAlert(QStringLiteral("x"), QStringLiteral("t"), -1, false, false);
    download.DisplayAlert(QStringLiteral("x"), QStringLiteral("t"), -1, false, false);
    sending.DisplayAlert(QStringLiteral("x"), QStringLiteral("t"), -1, false, false);
    const struct {
        popups::PopupWindow* window;
        // The log is not emptied between the cases, so this is a running total. The send window
        // must stay last: its line would otherwise be counted for the windows closed after it.
        int starts; // killer starts so far, once this window is closed
    } cases[] = {{&alert, 0}, {&download, 0}, {&sending, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window->objectName().toStdString());
        c.window->show();
        c.window->frame().closeRequest();
        EXPECT_FALSE(c.window->isVisible());
        EXPECT_EQ(starts(c.starts), c.starts);
    }
}

} // namespace
