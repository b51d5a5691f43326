// What a screen reader is told about a ShowAlert pop-up, read over the accessibility bus from the
// real program on a virtual desktop.

#include "ScreenReaderWatch.h"
#include "VirtualDesktop.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using nuvro::testenv::ScreenReaderWatch;

TEST(AlertForScreenReaders, IsAnnouncedWithTitleMessageLinesLinkAndACloseButtonThatPresses) {
    nuvro::testenv::VirtualDesktop desktop({QStringLiteral("--a11y")});
    ASSERT_TRUE(desktop.start()) << desktop.error().toStdString();
    ScreenReaderWatch watch;
    ASSERT_TRUE(watch.start(desktop)) << watch.error().toStdString();

    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("NuvroAlerts"));
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("NUVRO_BIN_DIR") + QStringLiteral("/NuvroAlerts"), program));
    // Long enough to wrap over several lines; -2 holds the window until it is closed.
    const QString message = QStringLiteral(u"הפגישה עם הלקוח נדחתה למחר בשעה 10:00. נא לעדכן את התיק "
                                           u"ולהודיע למשרד לפני הצהריים.");
    const QString title = QStringLiteral(u"תזכורת");
    const QString link = QStringLiteral("https://office.example/case/17");
    QProcess run;
    run.setProcessEnvironment(ScreenReaderWatch::programEnvironment(desktop));
    run.start(program, {QStringLiteral("ShowAlert;1;%1;%2;%3;-2").arg(message, title, link)});

    const QList<QJsonObject> shown = watch.waitForWindows(1);
    ASSERT_EQ(shown.size(), 1) << "stderr: " << run.readAllStandardError().toStdString();
    const QJsonObject window = shown.first();
    EXPECT_EQ(window["role"].toString(), QStringLiteral("notification"));
    EXPECT_EQ(window["name"].toString(), title);
    EXPECT_EQ(window["description"].toString(), message);

    // The text as drawn: several lines, each in logical order (the first word first, also where it
    // is drawn right to left), together the message's words and nothing else.
    const QString text = window["text"].toString();
    const QStringList lines = text.split(u'\n');
    EXPECT_GE(lines.size(), 3) << text.toStdString();
    EXPECT_TRUE(text.startsWith(QStringLiteral(u"הפגישה עם"))) << text.toStdString();
    EXPECT_EQ(QString(text).replace(u'\n', u' ').simplified(), message);
    for (const QString& line : lines) {
        EXPECT_EQ(line, line.trimmed());
    }
    // The message area reads the same text; the drawing around it stays silent.
    const QList<QJsonObject> labels = ScreenReaderWatch::find(window, QStringLiteral("label"));
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.first()["text"].toString(), text);

    const QList<QJsonObject> links = ScreenReaderWatch::find(window, QStringLiteral("link"));
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links.first()["name"].toString(), link);

    // The OK button is there, hidden without Duration -1; the close button shows.
    QList<QJsonObject> buttons;
    for (const QJsonObject& button : ScreenReaderWatch::find(window, QStringLiteral("push button"))) {
        if (button["states"].toArray().contains(QStringLiteral("showing"))) {
            buttons.append(button);
        }
    }
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons.first()["name"].toString(), QStringLiteral(u"סגור"));
    EXPECT_TRUE(buttons.first()["actions"].toArray().contains(QStringLiteral("Press")));

    // Pressed as a screen reader's user presses it: the window closes and the run, idle, ends.
    ASSERT_TRUE(
        watch.doAction(QStringLiteral("push button"), QStringLiteral(u"סגור"), QStringLiteral("Press")));
    ASSERT_TRUE(run.waitForFinished(15000)) << "the close button did not close the window";
    EXPECT_EQ(run.exitCode(), 0);
}

} // namespace
