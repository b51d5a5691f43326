#include "platform/screen/ScreenMetrics.h"
#include "popups/OpenAlert.h"
#include "popups/RunEndsWhenIdle.h"
#include "popups/frmAlert.h"

#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace nuvro::popups {
namespace {

// Columns of an image that hold message text (white) pixels: {leftmost, rightmost}, or {-1, -1}.
std::pair<int, int> textColumns(const QImage& image) {
    int left = -1;
    int right = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) > 200) {
                left = left < 0 ? x : qMin(left, x);
                right = qMax(right, x);
            }
        }
    }
    return {left, right};
}

class AlertWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        gPopupCount = 0;
        setIdleAction([this] { ++idleRuns; });
    }
    void TearDown() override {
        setIdleAction([] {});
    }

    // 1024 x 768 pixels at 15 twips per pixel, a 30-pixel panel at the bottom.
    screen::FixedScreen screen{{15360, 11520, 738, 15}};
    int idleRuns = 0;
};

TEST_F(AlertWindowTest, WindowIsABorderlessTopmostToolThatTakesNoFocus) {
    frmAlert window(screen);
    window.DisplayAlert("message", "title", -1);
    EXPECT_TRUE(window.isVisible());
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool); // no taskbar entry
    EXPECT_TRUE(window.testAttribute(Qt::WA_ShowWithoutActivating));
    ASSERT_NE(window.windowHandle(), nullptr);
    EXPECT_TRUE(window.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));

    // Twips shown in pixels: 3585 x 4740 at the right edge, just below the screen.
    EXPECT_EQ(window.geometry(), QRect(785, 768, 239, 316));
    EXPECT_EQ(window.PicLbl()->geometry(), QRect(5, 24, 228, 237));
    ASSERT_NE(window.cmdOK(), nullptr);
    EXPECT_FALSE(window.cmdOK()->isHidden());
    EXPECT_EQ(window.cmdOK()->geometry(), QRect(72, 273, 113, 33));
    EXPECT_EQ(window.ImgClose()->geometry(), QRect(220, 5, 13, 13));
}

TEST_F(AlertWindowTest, DrawnTextStaysWhenTheBoxGrows) {
    frmAlert window(screen);
    window.DisplayAlert("some words to show", "title", 300);
    const QImage before = window.PicLbl()->box().image();
    const auto columns = textColumns(before);
    ASSERT_GE(columns.first, 0) << "no text drawn";
    window.frame().resize(3585, 4000);
    const QImage after = window.PicLbl()->box().image();
    EXPECT_EQ(after.copy(before.rect()), before);
    // And the title on the window's own surface, from (80, 60) twips.
    const auto title = textColumns(window.surface().image());
    EXPECT_GE(title.first, 80 / 15);
    EXPECT_LT(title.first, 80 / 15 + 4);
}

TEST_F(AlertWindowTest, LongMessageStopsOnceThePrintPassesTheDesignBoxHeight) {
    frmAlert window(screen);
    QString message;
    for (int i = 0; i < 200; ++i) {
        message += QStringLiteral("word%1 ").arg(i);
    }
    window.DisplayAlert(message, "t", 300);
    const SurfaceBox& box = window.PicLbl()->box();
    // Printed while PicLbl still had its design height of 1335 twips.
    EXPECT_GT(box.currentY(), 1335);
    EXPECT_LE(box.currentY(), 1335 + box.lineHeight());
    EXPECT_EQ(box.outerHeight(), 1930); // grown when first shown
}

TEST_F(AlertWindowTest, RightToLeftStartsLinesAtTheRightEdge) {
    int leftOf[2] = {};
    int rightOf[2] = {};
    for (const bool rtl : {false, true}) {
        frmAlert window(screen);
        window.DisplayAlert(QStringLiteral("שלום"), "", 300, false, false, rtl);
        EXPECT_EQ(window.PicLbl()->rightToLeft(), rtl);
        const auto [left, right] = textColumns(window.PicLbl()->box().image());
        leftOf[rtl] = left;
        rightOf[rtl] = right;
    }
    const int width = 3375 / 15; // printed while the box has its design width
    EXPECT_LT(leftOf[false], 20);
    EXPECT_GT(rightOf[true], width - 20);
}

TEST_F(AlertWindowTest, CloseImageAndOkAreCloseRequests) {
    for (const bool useOk : {false, true}) {
        frmAlert window(screen);
        window.DisplayAlert("m", "t", -1);
        QWidget* target = useOk ? static_cast<QWidget*>(window.cmdOK()) : window.ImgClose();
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_FALSE(window.isVisible());
        EXPECT_TRUE(window.Timer2().isActive());
        EXPECT_FALSE(window.Timer1().isActive());
        EXPECT_TRUE(PopupWindow::windows().contains(&window)); // still loaded
    }
}

TEST_F(AlertWindowTest, CloseGlyphIsAWhiteCrossOnRed) {
    const QImage glyph = CloseImage::glyph();
    EXPECT_EQ(glyph.size(), QSize(13, 13));
    EXPECT_EQ(qRed(glyph.pixel(0, 0)), 200);
    EXPECT_EQ(qGreen(glyph.pixel(0, 0)), 0);
    EXPECT_EQ(glyph.pixel(6, 6), qRgb(255, 255, 255));
    EXPECT_EQ(glyph.pixel(3, 9), qRgb(255, 255, 255));
}

TEST_F(AlertWindowTest, RealTimersSlideInRestLeaveAndTheRunGoesIdle) {
    frmAlert window(screen);
    window.DisplayAlert("m", "t", 5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.Timer2().isActive(); }, 5000));
    EXPECT_EQ(window.geometry().bottom() + 1, 733); // 10990 twips: 80 above the work area
    EXPECT_EQ(idleRuns, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Timer2().isActive(); }, 5000));
    EXPECT_FALSE(window.isVisible());
    QTest::qWait(50);
    EXPECT_EQ(idleRuns, 1);
}

TEST_F(AlertWindowTest, IdleIsNotReportedWhileAnotherPopupShows) {
    frmAlert staying(screen);
    staying.DisplayAlert("stays", "t", -2);
    frmAlert closing(screen);
    closing.DisplayAlert("goes", "t", 300);
    closing.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !closing.Timer2().isActive(); }, 2000));
    QTest::qWait(50);
    EXPECT_EQ(idleRuns, 0);
    EXPECT_TRUE(anyPopupActive());
    staying.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return idleRuns == 1; }, 2000));
    EXPECT_FALSE(anyPopupActive());
}

TEST_F(AlertWindowTest, DefaultInstanceShownTwicePrintsOverItsFirstMessage) {
    frmAlert& window = frmAlert::defaultInstance();
    EXPECT_EQ(&window, &frmAlert::defaultInstance());
    window.DisplayAlert("first message", "t", -1);
    const QImage first = window.PicLbl()->box().image();
    window.close();
    window.DisplayAlert("x", "t", -1);
    EXPECT_EQ(window.frame().window().height, 9480);
    EXPECT_EQ(window.height(), 632);
    // Nothing clears the box: every text pixel of the first message is still there.
    const QImage now = window.PicLbl()->box().image();
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width(); ++x) {
            if (qGray(first.pixel(x, y)) > 200) {
                ASSERT_GT(qGray(now.pixel(x, y)), 200) << x << "," << y;
            }
        }
    }
    window.close();
}

TEST_F(AlertWindowTest, HideAndShowGoThroughTheFrame) {
    frmAlert window(screen);
    window.DisplayAlert("m", "t", 300);
    window.hide();
    EXPECT_FALSE(window.frame().visible());
    window.show();
    EXPECT_TRUE(window.frame().visible());
    EXPECT_TRUE(window.isVisible());
    window.close();
}

TEST_F(AlertWindowTest, OpenAlertShowsANewAlertWindow) {
    const qsizetype before = PopupWindow::windows().size();
    openAlert("m", "t", 300, false);
    ASSERT_EQ(PopupWindow::windows().size(), before + 1);
    PopupWindow* window = PopupWindow::windows().last();
    EXPECT_NE(qobject_cast<frmAlert*>(window), nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(anyPopupActive());
    EXPECT_EQ(window->frame().fields().mTicksLeft, 300);
    window->close();
    delete window;
}

} // namespace
} // namespace nuvro::popups
