#include "platform/screen/ScreenMetrics.h"
#include "popups/RunEndsWhenIdle.h"
#include "popups/frmAlert.h"

#include <QApplication>
#include <QScreen>
#include <QTemporaryFile>
#include <QTest>
#include <gtest/gtest.h>

namespace nuvro::popups {
namespace {

// Two screens side by side; the primary is the smaller one on the right.
// (Qt's offscreen platform takes the screens in the order of their names.)
constexpr char kScreens[] = R"({"screens": [
    {"name": "1-primary", "x": 1024, "y": 0, "width": 800, "height": 600, "logicalDpi": 96},
    {"name": "2-left", "x": 0, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96}]})";

TEST(Screens, PopupsRestInTheCornerOfThePrimaryScreen) {
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(1024, 0, 800, 600));
    gPopupCount = 0;

    for (const bool fadeIn : {true, false}) {
        frmAlert window;
        window.DisplayAlert(QStringLiteral("message"), QStringLiteral("title"), -2, fadeIn);
        if (!fadeIn) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return window.geometry().bottom() < 600; }, 5000));
            QTest::qWait(100); // arrived: the slide has stopped
        }
        // 239 x 158 pixels, right edge on the primary's right edge, bottom on its bottom (the
        // slide stops up to 99 twips, 6 pixels, above it).
        const QRect rest = window.geometry();
        EXPECT_EQ(rest.size(), QSize(239, 158));
        EXPECT_EQ(rest.right() + 1, 1024 + 800);
        EXPECT_LE(rest.bottom() + 1, 600);
        EXPECT_GE(rest.bottom() + 1, fadeIn ? 600 : 600 - 6);
        window.close();
    }
}

} // namespace
} // namespace nuvro::popups

int main(int argc, char** argv) {
    QTemporaryFile config;
    if (!config.open() || config.write(nuvro::popups::kScreens) < 0 || !config.flush()) {
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    nuvro::popups::setIdleAction([] {});
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
