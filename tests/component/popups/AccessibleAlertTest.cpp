// What the accessibility layer makes of an alert, read through Qt's own interfaces (offscreen): the
// cases a listener on a real desktop hardly reaches.

#include "platform/screen/ScreenMetrics.h"
#include "popups/frmAlert.h"

#include <QAccessible>
#include <gtest/gtest.h>

namespace nuvro::popups {
namespace {

struct Read {
    QString name;
    QString description;
    QString windowText; // the window's own text, which a reader speaks with the notification
    QString text;       // the message area's: as drawn
    QStringList lines;  // as a reader takes them line by line
};

QString allText(QAccessibleInterface* a) {
    QAccessibleTextInterface* text = a == nullptr ? nullptr : a->textInterface();
    return text == nullptr ? QString() : text->text(0, text->characterCount());
}

Read readAlert(frmAlert& window) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&window);
    Read read{a->text(QAccessible::Name), a->text(QAccessible::Description), allText(a), {}, {}};
    // The message area: the window's one panel, wherever it lies among the window's parts.
    const auto findPanel = [](auto& self, QAccessibleInterface* in) -> QAccessibleInterface* {
        for (int i = 0; i < in->childCount(); ++i) {
            QAccessibleInterface* child = in->child(i);
            if (child->role() == QAccessible::Pane) {
                return child;
            }
            if (QAccessibleInterface* below = self(self, child)) {
                return below;
            }
        }
        return nullptr;
    };
    QAccessibleInterface* area = findPanel(findPanel, a);
    QAccessibleTextInterface* text = area == nullptr ? nullptr : area->textInterface();
    if (text == nullptr) {
        return read;
    }
    read.text = text->text(0, text->characterCount());
    for (int at = 0; at < text->characterCount();) {
        int start = 0;
        int end = 0;
        read.lines << text->textAtOffset(at, QAccessible::LineBoundary, &start, &end).trimmed();
        at = qMax(end, at + 1);
    }
    return read;
}

class AccessibleAlertTest : public ::testing::Test {
protected:
    screen::FixedScreen screen{{15360, 11520, 738, 15}};
};

TEST_F(AccessibleAlertTest, TheMessageAreaIsWhatIsDrawnLineByLineInLogicalOrderTheWindowTheWholeMessage) {
    struct Case {
        const char* what;
        QString message;
        bool wholeShown;
    };
    const QString longWord = QString(60, u'ש');
    const QString longText = QStringList(40, QStringLiteral(u"מילה ארוכה")).join(u' ');
    for (const Case& c :
         {Case{"words, right to left", QStringLiteral(u"אחת שתיים שלוש ארבע חמש שש שבע שמונה תשע עשר"), true},
          Case{"no break character: cut inside the word", longWord, true},
          Case{"caller's own line breaks", QStringLiteral(u"שורה ראשונה\r\nשורה שנייה"), true},
          Case{"more than the box holds", longText, false}}) {
        SCOPED_TRACE(c.what);
        frmAlert window(screen);
        window.DisplayAlert(c.message, QStringLiteral(u"כותרת"), 300, false, false, true);
        const Read read = readAlert(window);
        EXPECT_EQ(read.name, QStringLiteral(u"כותרת"));
        EXPECT_GE(read.lines.size(), 2) << read.text.toStdString();
        EXPECT_EQ(read.lines, read.text.split(u'\n'));
        // Logical order: the lines, read in turn, give the message from its start.
        const QString joined = read.lines.join(QString());
        QString compact = c.message;
        compact.remove(u' ').remove(QStringLiteral("\r\n"));
        if (c.wholeShown) {
            EXPECT_EQ(QString(joined).remove(u' '), compact);
        } else {
            EXPECT_TRUE(compact.startsWith(QString(joined).remove(u' ')));
            EXPECT_LT(joined.size(), c.message.size());
        }
        // The description is the whole message, with its own line breaks only, and so is the
        // window's text: a reader that speaks both hears the message once.
        EXPECT_EQ(read.description, QString(c.message).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        EXPECT_EQ(read.windowText, read.description);
    }
}

TEST_F(AccessibleAlertTest, TheCloseButtonPressesAsAClickAndTheLinkIsThereOnlyWhenGiven) {
    frmAlert window(screen);
    window.setHyperLink(QStringLiteral("https://office.example/a"));
    window.DisplayAlert(QStringLiteral(u"הודעה"), QStringLiteral(u"כותרת"), -2, false, false, true);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&window);
    QAccessibleInterface* close = nullptr;
    QStringList links;
    for (int i = 0; i < a->childCount(); ++i) {
        QAccessibleInterface* child = a->child(i);
        if (child->role() == QAccessible::Button &&
            child->text(QAccessible::Name) == QStringLiteral(u"סגור")) {
            close = child;
        }
        if (child->role() == QAccessible::Link) {
            links << child->text(QAccessible::Name);
        }
    }
    EXPECT_EQ(links, QStringList{QStringLiteral("https://office.example/a")});
    window.setHyperLink(QString());
    int linkCount = 0;
    for (int i = 0; i < a->childCount(); ++i) {
        linkCount += a->child(i)->role() == QAccessible::Link ? 1 : 0;
    }
    EXPECT_EQ(linkCount, 0);

    ASSERT_NE(close, nullptr);
    ASSERT_NE(close->actionInterface(), nullptr);
    EXPECT_EQ(close->actionInterface()->actionNames(),
              QStringList{QAccessibleActionInterface::pressAction()});
    close->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.frame().visible());
}

} // namespace
} // namespace nuvro::popups
