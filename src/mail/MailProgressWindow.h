#pragma once

#include "mail/MailWindowHooks.h"
#include "popups/PopupWindow.h"

#include <QProgressBar>

namespace nuvro::mail {

// The frame of the two mail windows: no OK button, pBar instead, hidden until the work routine
// shows it, and the work routine started on the tick the window arrives.
class MailProgressWindow : public popups::PopupWindow, protected MailWindowHooks {
    Q_OBJECT
public:
    explicit MailProgressWindow(const screen::ScreenSource& screen = screen::platformScreen());

    // The display operation of both forms; the window stays hidden until its work shows it.
    void DisplayAlert(const QString& mMsg, const QString& sSubject = QString(), qint32 Duration = 300,
                      bool FadeIn = false, bool FadeOut = false, bool rightToLeft = false);

    QProgressBar* pBar() const { return m_pBar; }
    bool mStarted() const { return m_started; }
    const MailProgress& progressState() const { return m_progress; }

    // AdvanceProgBar / ProgressAddOneProg: the bar moves by PbStep, unclamped.
    void AdvanceProgBar(qint16 PbStep);

protected:
    // The form's work routine: DoSendEmail or DoGetEmails.
    virtual void runWork() = 0;

    // Frame hooks.
    void beforeDisplay() override;
    void enterMode2() override;
    void onArrival() override;

    // What the work routines ask of the window.
    void setStarted() override { m_started = true; }
    void letEventsRun() override;
    void showWindow() override;
    void repaint() override;
    MailProgress& progress() override { return m_progress; }
    void progressChanged() override;
    void unload() override;

private:
    QProgressBar* m_pBar;
    MailProgress m_progress;
    bool m_started = false;
};

} // namespace nuvro::mail
