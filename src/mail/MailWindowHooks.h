#pragma once

#include "mail/MailProgress.h"

namespace nuvro::mail {

// What a mail work routine asks of the progress window it runs in. The windows implement it over
// the pop-up frame; tests can drive the routines through it without a screen.
class MailWindowHooks {
public:
    virtual ~MailWindowHooks() = default;

    virtual void setStarted() = 0;   // mStarted = True
    virtual void letEventsRun() = 0; // let pending window events run
    virtual void showWindow() = 0;   // Visible = True
    virtual void repaint() = 0;
    // pBar and mLastPercent; progressChanged() after every change so the view follows.
    virtual MailProgress& progress() = 0;
    virtual void progressChanged() = 0;
    // The mail component's send or read progress event.
    void percentDone(qint32 percent) {
        progress().percentDone(percent);
        progressChanged();
    }
    // Unloads the window (cmdOK_Click on frmEmail): it hides and runs its close handling.
    virtual void unload() = 0;
};

} // namespace nuvro::mail
