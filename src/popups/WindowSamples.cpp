/*
 * Builds two right-to-left alert samples from the same texts; a window exists only once a sample's
 * make function is called, and each call creates a new one.
 */
#include "popups/WindowSample.h"
#include "popups/frmAlert.h"

namespace nuvro::popups {

QList<WindowSample> windowSamples() {
    const QString title = QStringLiteral("תזכורת");
    const QString message =
        QStringLiteral("הפגישה עם הלקוח נדחתה למחר בשעה 10:00. נא לעדכן את התיק ולהודיע למשרד.");
    // The lambdas copy the strings because they run after this function has returned.
    return {
        {QStringLiteral("alert"),
         [=](const screen::ScreenSource& screen) {
             auto* window = new frmAlert(screen);
             window->DisplayAlert(message, title, 300, false, false, true);
             return static_cast<PopupWindow*>(window);
         }},
        {QStringLiteral("alert-ok"),
         [=](const screen::ScreenSource& screen) {
             auto* window = new frmAlert(screen);
             // Only the duration, -1 instead of 300, differs from the first sample.
             window->DisplayAlert(message, title, -1, false, false, true);
             return static_cast<PopupWindow*>(window);
         }},
    };
}

} // namespace nuvro::popups
