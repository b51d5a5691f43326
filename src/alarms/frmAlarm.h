#pragma once

#include "popups/PopupWindow.h"

#include <QCheckBox>
#include <QComboBox>

namespace nuvro::alarms {

// The alarm window: one due case action with its task-done box, the snooze list and OK, which
// writes the answer back. A click on the message asks the office application to open the action.
class frmAlarm : public popups::PopupWindow {
    Q_OBJECT
public:
    explicit frmAlarm(const screen::ScreenSource& screen = screen::platformScreen());

    // The case action shown; set by the creator before DisplayAlarm.
    qint32 mActID = 0;

    void DisplayAlarm(const QString& mMsg, const QString& sSubject, qint32 Duration = 300,
                      bool FadeIn = false, bool FadeOut = false, bool rightToLeft = false);

    QCheckBox* chkTask() const { return m_chkTask; }
    QComboBox* CmbNewAlert() const { return m_cmbNewAlert; }

protected:
    void beforeDisplay() override;
    void layoutAdditions() override;
    void onArrival() override;
    void afterCloseRequest() override;
    void cmdOK_Click() override;
    // Return presses OK wherever the keyboard is in the window.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FillSnoozeList();
    void PicLbl_Click();

    QCheckBox* m_chkTask;
    QComboBox* m_cmbNewAlert;
};

} // namespace nuvro::alarms
