/*
 * Runs the render-windows program from the folder named by NUVRO_BIN_DIR, lets it write into a
 * temporary folder, and checks the size and one pixel of two pictures it leaves there.
 */
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(RenderWindows, WritesAPictureOfEveryAlertKind) {
    QTemporaryDir out;
    QProcess tool;
    tool.start(qEnvironmentVariable("NUVRO_BIN_DIR") + QStringLiteral("/render-windows"), {out.path()});
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();

    // 3585 x 2370 twips and the doubled 3585 x 4740, at 15 twips per pixel.
    const struct {
        const char* file;
        QSize size;
    } expected[] = {{"alert.png", {239, 158}}, {"alert-ok.png", {239, 316}}};
    for (const auto& e : expected) {
        const QImage image(QDir(out.path()).filePath(QString::fromLatin1(e.file)));
        // A missing or unreadable file gives a null image, which has no size or pixels to compare.
        ASSERT_FALSE(image.isNull()) << e.file;
        EXPECT_EQ(image.size(), e.size) << e.file;
        EXPECT_EQ(image.pixel(1, 1), qRgb(30, 120, 30)) << e.file; // the window's green
    }
}

} // namespace
