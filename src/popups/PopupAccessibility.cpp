#include "popups/PopupAccessibility.h"

#include "popups/CloseImage.h"
#include "popups/HyperLink.h"
#include "popups/PictureBox.h"
#include "popups/PopupWindow.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QTimer>

namespace nuvro::popups {

namespace {

// Text that is only read: no caret, no selection, no places on the screen.
class ReadOnlyText : public QAccessibleTextInterface {
public:
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override {
        const QString all = readableText();
        const qsizetype end = endOffset < 0 || endOffset > all.size() ? all.size() : endOffset;
        const qsizetype start = qBound(qsizetype{0}, qsizetype{startOffset}, end);
        return all.mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(readableText().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

protected:
    virtual QString readableText() const = 0;
};

// The window: a notification, which screen readers announce as it appears without taking the focus.
class WindowAccessible : public QAccessibleWidget, public ReadOnlyText {
public:
    explicit WindowAccessible(PopupWindow* window) : QAccessibleWidget(window, QAccessible::Notification) {}

    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name:
            // As window lists name it: for an alarm its own name, not the title all alarms share.
            return popup()->windowTitle();
        case QAccessible::Description:
            return description();
        default:
            return QAccessibleWidget::text(t);
        }
    }
    using ReadOnlyText::text;
    void* interface_cast(QAccessible::InterfaceType t) override {
        return t == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface*>(this)
                                               : QAccessibleWidget::interface_cast(t);
    }

protected:
    // The whole message, as the description: Orca 48 speaks a notification's name, its text and
    // then its description unless that is the same string, so text as drawn (with its wrapping
    // breaks) would be heard twice. The lines as drawn are the message area's.
    QString readableText() const override { return description(); }

private:
    PopupWindow* popup() const { return static_cast<PopupWindow*>(widget()); }

    // The whole message, also where the box shows only its start; the caller's line breaks as a
    // reader takes them.
    QString description() const {
        return QString(popup()->frame().message()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }
};

// The message area: the message as drawn, line by line, for a reader that walks the window's parts.
// A panel, not a label: Orca 43 speaks a notification's labels and then its description, which would
// be the message twice.
class MessageAccessible : public QAccessibleWidget, public ReadOnlyText {
public:
    explicit MessageAccessible(PictureBox* box) : QAccessibleWidget(box, QAccessible::Pane) {}

    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? readableText() : QAccessibleWidget::text(t);
    }
    using ReadOnlyText::text;
    void* interface_cast(QAccessible::InterfaceType t) override {
        return t == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface*>(this)
                                               : QAccessibleWidget::interface_cast(t);
    }

protected:
    QString readableText() const override { return static_cast<PictureBox*>(widget())->readableText(); }
};

// The close image: a button that a screen reader presses as the user clicks it.
class CloseAccessible : public QAccessibleWidget {
public:
    explicit CloseAccessible(CloseImage* image) : QAccessibleWidget(image, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? QStringLiteral(u"סגור") : QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (action == pressAction()) {
            emit static_cast<CloseImage*>(widget())->clicked();
        }
    }
};

// An alert's link: nothing is drawn for it; a reader finds it with its address.
class LinkAccessible : public QAccessibleWidget {
public:
    explicit LinkAccessible(HyperLink* link) : QAccessibleWidget(link, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name || t == QAccessible::Value
                   ? static_cast<HyperLink*>(widget())->address()
                   : QAccessibleWidget::text(t);
    }
};

template <typename T> bool is(const QString& key) {
    return key == QLatin1String(T::staticMetaObject.className());
}

QAccessibleInterface* popupParts(const QString& key, QObject* object) {
    if (is<PopupWindow>(key)) {
        return new WindowAccessible(static_cast<PopupWindow*>(object));
    }
    if (is<PictureBox>(key)) {
        return new MessageAccessible(static_cast<PictureBox*>(object));
    }
    if (is<CloseImage>(key)) {
        return new CloseAccessible(static_cast<CloseImage*>(object));
    }
    if (is<HyperLink>(key)) {
        return new LinkAccessible(static_cast<HyperLink*>(object));
    }
    return nullptr;
}

// The bridge to the screen reader connects while the program starts, often after the first pop-up
// has appeared; an appearance before that reaches no one. So once the bridge is there, the pop-ups
// that were already on the screen appear to it again (those shown later it sees itself).
class AnnounceOnConnect : public QAccessible::ActivationObserver {
public:
    void accessibilityActiveChanged(bool active) override {
        if (!active) {
            return;
        }
        QList<QPointer<PopupWindow>> shown;
        for (PopupWindow* window : PopupWindow::windows()) {
            if (window->isVisible()) {
                shown.append(window);
            }
        }
        // Queued: the bridge sets itself up after telling its observers.
        QTimer::singleShot(0, [shown] {
            for (const QPointer<PopupWindow>& window : shown) {
                if (window != nullptr && window->isVisible()) {
                    QAccessibleEvent event(window.data(), QAccessible::ObjectShow);
                    QAccessible::updateAccessibility(&event);
                }
            }
        });
    }
};

} // namespace

void installPopupAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(popupParts);
        static AnnounceOnConnect announce;
        QAccessible::installActivationObserver(&announce);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace nuvro::popups
