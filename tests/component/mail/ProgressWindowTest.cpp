#include "MailOffice.h"
#include "mail/MailVerbs.h"
#include "mail/frmEmail.h"
#include "mail/frmSendEmail.h"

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
    EXPECT_EQ(f.picLbl(), (popups::TwipsRect{80, 360, 3425, 2370 - 360 - 80 - 750}));
    EXPECT_EQ(w.pBar()->geometry(), w.toPixels({120, 1920, 3375, 255}));
    w.frame().closeRequest();
}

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
    GetEmails(QStringLiteral("dana"), true);

    ASSERT_EQ(boxes.size(), 1u) << "GetEmails ends silently";
    EXPECT_EQ(boxes[0].icon, MessageIcon::Error);
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("Line: 130\r\n6\r\n")))
        << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.endsWith(QStringLiteral("\r\n\r\nOrvNuvroAlertBox.OrvAlert.SendEmails")));
    popups::gPopupCount = 0;
}

} // namespace
