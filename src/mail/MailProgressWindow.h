#pragma once

#include "mail/MailWindowHooks.h"
#include "popups/PopupWindow.h"

#include <QProgressBar>
#include <functional>
#include <memory>
#include <thread>

namespace nuvro::data {
class NuvroJumper;
}
namespace nuvro::popups {
class RunHold;
}

namespace nuvro::mail {

// The frame of the two mail windows: no OK button, pBar instead, hidden until the work routine
// shows it, and the work routine started on the tick the window arrives.
// The routine runs on a thread of its own, so that the window answers (paints, closes, is read by
// a screen reader) while mail moves; what it asks of the window reaches the window thread in the
// order asked. The run does not end before the routine has.
class MailProgressWindow : public popups::PopupWindow, protected MailWindowHooks {
    Q_OBJECT
public:
    explicit MailProgressWindow(const screen::ScreenSource& screen = screen::platformScreen());
    ~MailProgressWindow() override;

    // The display operation of both forms; the window stays hidden until its work shows it.
    void DisplayAlert(const QString& mMsg, const QString& sSubject = QString(), qint32 Duration = 300,
                      bool FadeIn = false, bool FadeOut = false, bool rightToLeft = false);

    QProgressBar* pBar() const { return m_pBar; }
    bool mStarted() const { return m_started; }
    const MailProgress& progressState() const { return m_progress; }
    // The work routine's thread has not ended yet.
    bool working() const { return m_worker.joinable(); }

    // AdvanceProgBar / ProgressAddOneProg: the bar moves by PbStep, unclamped.
    void AdvanceProgBar(qint16 PbStep);

    // How the work's thread is started; a starter that throws std::system_error is a system with
    // no thread to spare, and the work then runs on the window's thread. Only a benchmark replaces
    // it, to time both ways in one build; an empty one restores the plain std::thread.
    using ThreadStarter = std::function<std::thread(std::function<void()>)>;
    static void setThreadStarter(ThreadStarter starter);

protected:
    // The form's work routine, DoSendEmail or DoGetEmails, to run on the work thread: window is
    // how it reaches this window, db the office database connection made on that thread (none
    // when the run has no gJumper).
    using Work = std::function<void(MailWindowHooks& window, data::NuvroJumper* db)>;
    // Called on the window thread as the work starts; what the routine needs goes with it.
    virtual Work takeWork() = 0;
    // On the window thread, once the work thread has ended.
    virtual void afterWork() {}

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
    class WorkLink;
    void startWork();
    void workEnded();

    QProgressBar* m_pBar;
    MailProgress m_progress;
    bool m_started = false;
    std::unique_ptr<WorkLink> m_link;
    std::unique_ptr<popups::RunHold> m_hold;
    std::thread m_worker;
};

} // namespace nuvro::mail
