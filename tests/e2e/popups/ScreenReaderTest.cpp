// What a screen reader is told about a ShowAlert pop-up, read over the accessibility bus from the
// real program on a virtual desktop.

#include "ScreenReaderWatch.h"
#include "VirtualDesktop.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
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

    // The window's text and description are the whole message: a reader that speaks a
    // notification's text and then its description unless it is the same (Orca 48) says it once.
    EXPECT_EQ(window["description"].toString(), message);
    EXPECT_EQ(window["text"].toString(), message);
    // The message area holds the text as drawn: several lines, each in logical order (the first
    // word first, also where it is drawn right to left), together the message's words and nothing
    // else. It is a panel, not a label: a reader that speaks a notification's labels and then its
    // description (Orca 43) would say the message twice.
    const QList<QJsonObject> panels = ScreenReaderWatch::find(window, QStringLiteral("panel"));
    ASSERT_EQ(panels.size(), 1);
    const QString text = panels.first()["text"].toString();
    const QStringList lines = text.split(u'\n');
    EXPECT_GE(lines.size(), 3) << text.toStdString();
    EXPECT_TRUE(text.startsWith(QStringLiteral(u"הפגישה עם"))) << text.toStdString();
    EXPECT_EQ(QString(text).replace(u'\n', u' ').simplified(), message);
    for (const QString& line : lines) {
        EXPECT_EQ(line, line.trimmed());
    }
    EXPECT_TRUE(ScreenReaderWatch::find(window, QStringLiteral("label")).isEmpty());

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

// What Orca says, from its debug log: one entry per utterance, a line break where Orca's log
// continues an utterance on the next line. Orca 48 puts a space between the text and its voice.
QStringList spoken(const QString& logFile) {
    QFile log(logFile);
    if (!log.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QString text = QString::fromUtf8(log.readAll());
    static const QRegularExpression utterance(QStringLiteral("SPEECH OUTPUT: '(.*?)' ?\\{"),
                                              QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression continuation(QStringLiteral("\n +"));
    QStringList said;
    for (auto it = utterance.globalMatch(text); it.hasNext();) {
        said << it.next().captured(1).replace(continuation, QStringLiteral("\n"));
    }
    return said;
}

// Orca, headless, speaking to a speech server whose sound goes nowhere: it announces the alert
// as it appears, by its role and title, and reads the message once.
TEST(AlertForScreenReaders, OrcaSpeaksTheTitleAndTheMessageOnce) {
    nuvro::testenv::VirtualDesktop desktop({QStringLiteral("--a11y")});
    ASSERT_TRUE(desktop.start()) << desktop.error().toStdString();
    // The Orca session script finds the desktop through these.
    qputenv("DISPLAY", desktop.display().toUtf8());
    qputenv("DBUS_SESSION_BUS_ADDRESS", desktop.sessionBus().toUtf8());
    nuvro::testenv::ScriptSession orca(QStringLiteral("orca-session.sh"), QStringLiteral("NUVRO_ORCA_DIR"),
                                       {});
    ASSERT_TRUE(orca.start()) << orca.error().toStdString();
    const QString log = orca.value("NUVRO_ORCA_LOG");

    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("NuvroAlerts"));
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("NUVRO_BIN_DIR") + QStringLiteral("/NuvroAlerts"), program));
    const QString message = QStringLiteral(u"הפגישה עם הלקוח נדחתה למחר בשעה 10:00. נא לעדכן את התיק.");
    QProcess run;
    run.setProcessEnvironment(ScreenReaderWatch::programEnvironment(desktop));
    run.start(program, {QStringLiteral(u"ShowAlert;1;%1;תזכורת;;50").arg(message)});

    // Utterances with Orca's line continuations read as spaces.
    const auto said = [&] {
        QStringList all = spoken(log);
        for (QString& one : all) {
            one.replace(u'\n', u' ');
        }
        return all;
    };
    const QDeadlineTimer deadline(20000);
    while (!said().join(u'|').contains(message) && !deadline.hasExpired()) {
        QThread::msleep(100);
    }
    ASSERT_TRUE(run.waitForFinished(20000));
    const QStringList all = said();
    // The role, the title and the message, each once, in the words of the Orca at hand: Orca 43
    // says the role with the title and then the description; Orca 48 says the role alone and then
    // the title, the text and the description where it differs from the text.
    const QString title = QStringLiteral(u"תזכורת");
    const QStringList orca43{QStringLiteral("notification ") + title + u'.', message};
    const QStringList orca48{QStringLiteral("notification"), title + u' ' + message};
    const QStringList heard = all.mid(all.indexOf(QStringLiteral("Screen reader on.")) + 1);
    EXPECT_TRUE(heard == orca43 || heard == orca48) << all.join(u'|').toStdString();
    EXPECT_EQ(heard.join(u' ').count(message), 1) << all.join(u'|').toStdString();
}

} // namespace
