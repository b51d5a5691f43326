#include "alarms/frmAlarm.h"

#include "alarms/Acknowledgement.h"
#include "alarms/OpenCaseAction.h"
#include "alarms/SnoozeList.h"
#include "common/CloseAppIfIdle.h"
#include "platform/error/Error.h"
#include "popups/PopupStyle.h"

#include <QKeyEvent>

namespace nuvro::alarms {

namespace {

// Design places in twips; chkTask's is inside the message area.
constexpr popups::TwipsRect kChkTask{120, 960, 1455, 240};
constexpr popups::TwipsRect kCmbNewAlert{120, 1560, 3375, 360};

popups::FrameVariant alarmVariant() {
    popups::FrameVariant v;
    v.okDesign = {240, 1800, 1695, 495};
    v.okBottomGap = 100;
    v.mode2Reserve = 950;
    return v;
}

QFont controlFont() {
    return popups::style::makeFont("Arial", 9.75, false);
}

} // namespace

frmAlarm::frmAlarm(const screen::ScreenSource& screen)
    : PopupWindow(alarmVariant(), screen),
      m_chkTask(new QCheckBox(QStringLiteral(u"דגל סיום מטלה"), PicLbl())),
      m_cmbNewAlert(new QComboBox(this)) {
    setObjectName(QStringLiteral("frmAlarm"));

    m_chkTask->setObjectName(QStringLiteral("chkTask"));
    m_chkTask->setFont(controlFont());
    m_chkTask->setFocusPolicy(Qt::StrongFocus);
    // The box shares the message area's green; the style would otherwise paint its own light field.
    m_chkTask->setStyleSheet(QStringLiteral("QCheckBox { background-color: %1; color: white; spacing: 2px; }")
                                 .arg(popups::style::messageBackground().name()));
    placeTwips(m_chkTask, kChkTask);

    m_cmbNewAlert->setObjectName(QStringLiteral("CmbNewAlert"));
    m_cmbNewAlert->setFont(controlFont());
    m_cmbNewAlert->setEditable(false);
    m_cmbNewAlert->setFocusPolicy(Qt::StrongFocus);
    placeTwips(m_cmbNewAlert, kCmbNewAlert);

    // A user who clicked into the window finishes with the keyboard: Tab walks the done box, the
    // snooze list and OK, the arrows walk the list, Space toggles the box.
    cmdOK()->setFocusPolicy(Qt::StrongFocus);
    setTabOrder(m_chkTask, m_cmbNewAlert);
    setTabOrder(m_cmbNewAlert, cmdOK());

    connect(PicLbl(), &popups::PictureBox::clicked, this, [this] { PicLbl_Click(); });
}

void frmAlarm::DisplayAlarm(const QString& mMsg, const QString& sSubject, qint32 Duration, bool FadeIn,
                            bool FadeOut, bool rightToLeft) {
    displayPopup(mMsg, sSubject, Duration, FadeIn, FadeOut, rightToLeft);
}

void frmAlarm::beforeDisplay() {
    FillSnoozeList();
    // Where the keyboard starts once the user clicks into the window.
    m_chkTask->setFocus(Qt::OtherFocusReason);
}

void frmAlarm::FillSnoozeList() {
    // A window displayed again gets the fourteen entries once, not twice.
    m_cmbNewAlert->clear();
    for (const SnoozeEntry& entry : snoozeEntries()) {
        m_cmbNewAlert->addItem(entry.text, entry.minutes);
    }
    m_cmbNewAlert->setCurrentIndex(0);
}

void frmAlarm::layoutAdditions() {
    // The shape's measures are in the message area's coordinates, the list lies on the window:
    // with the design heights the list lands just below the message area.
    const popups::TwipsRect& shp = frame().shpLbl();
    const qint32 shapeBottom = shp.top + shp.height;
    placeTwips(m_chkTask,
               {kChkTask.left, shapeBottom - 50 - kChkTask.height, kChkTask.width, kChkTask.height});
    placeTwips(m_cmbNewAlert, {kCmbNewAlert.left, shapeBottom + 25 + kCmbNewAlert.height, kCmbNewAlert.width,
                               kCmbNewAlert.height});
}

void frmAlarm::onArrival() {
    // A waiting alarm must be reachable without a pointer: once in place, the window manager
    // lists it, so Alt+Tab switches to it (the slide itself bypasses the window manager).
    listWithWindowManager();
}

void frmAlarm::afterCloseRequest() {
    CloseAppIfIdle();
}

void frmAlarm::cmdOK_Click() {
    hide();
    bool written = false;
    try {
        written = writeAcknowledgement(mActID, m_cmbNewAlert->currentData().toInt(), m_chkTask->isChecked());
    } catch (const Error&) {
        // Not written either: handled as an unreachable database below.
    }
    if (!written) {
        // The answer was not stored: the window comes back as it was, so the user can try again
        // or close it, and the alarm is not lost.
        show();
        return;
    }
    close();
}

void frmAlarm::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && cmdOK()->isVisible()) {
        cmdOK()->click();
        return;
    }
    PopupWindow::keyPressEvent(event);
}

void frmAlarm::PicLbl_Click() {
    try {
        openCaseAction(mActID);
    } catch (const Error&) {
        // The window reports no errors; the office application simply does not open the action.
    }
}

} // namespace nuvro::alarms
