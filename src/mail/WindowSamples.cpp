#include "mail/WindowSamples.h"

#include "mail/MailTexts.h"
#include "mail/frmEmail.h"
#include "mail/frmSendEmail.h"

namespace nuvro::mail {

namespace {

// The work routine shows the window; the picture shows it as it looks then, the bar part way.
template <class Window> popups::WindowSample sample(const QString& name, const QString& text, int percent) {
    return {name, [=](const screen::ScreenSource& screen) {
                auto* window = new Window(screen);
                window->DisplayAlert(text, kTitle, -1, false, false, true);
                window->pBar()->setRange(0, 100);
                window->pBar()->setValue(percent);
                window->show();
                return static_cast<popups::PopupWindow*>(window);
            }};
}

} // namespace

QList<popups::WindowSample> windowSamples() {
    return {sample<frmSendEmail>(QStringLiteral("send-email"), kSendingText, 40),
            sample<frmEmail>(QStringLiteral("get-emails"), kDownloadingText, 70)};
}

} // namespace nuvro::mail
