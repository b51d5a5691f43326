/*
 * Shows a modal box, or hands text and icon to an installed handler, which then runs in place of
 * the real box.
 */
#include "common/MessageBox.h"

#include "platform/screen/FontWarmUp.h"

#include <QMessageBox>

namespace nuvro {

namespace {
// Built on first use, so a handler can be set however early the call comes.
MessageBoxHandler& handler() {
    static MessageBoxHandler h;
    return h;
}
} // namespace

QString defaultCaption() {
    return QStringLiteral("NuvroAlerts");
}

void showMessageBox(const QString& text, MessageIcon icon) {
    if (handler()) {
        handler()(text, icon);
        return;
    }
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
    switch (icon) {
    case MessageIcon::Error:
        boxIcon = QMessageBox::Critical;
        break;
    case MessageIcon::Warning:
        boxIcon = QMessageBox::Warning;
        break;
    case MessageIcon::None:
        break;
    }
    // Reached only for a real box, so a call served by a handler never waits here.
    screen::awaitFontWarmUp();
    QMessageBox box(boxIcon, defaultCaption(), text, QMessageBox::Ok);
    box.exec();
}

void setMessageBoxHandler(MessageBoxHandler h) {
    handler() = std::move(h);
}

} // namespace nuvro
