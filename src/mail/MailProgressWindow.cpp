#include "mail/MailProgressWindow.h"

#include <QCoreApplication>

namespace nuvro::mail {

namespace {

popups::FrameVariant mailVariant() {
    popups::FrameVariant v;
    v.hasOkButton = false;
    v.mode2Reserve = 750;
    v.doubleHeightInMode2 = false;
    v.shownAtDisplay = false;
    return v;
}

constexpr popups::TwipsRect kBarDesign{120, 1920, 3375, 255};

} // namespace

MailProgressWindow::MailProgressWindow(const screen::ScreenSource& screen)
    : PopupWindow(mailVariant(), screen), m_pBar(new QProgressBar(this)) {
    m_pBar->setObjectName(QStringLiteral("pBar"));
    m_pBar->setRange(0, 100);
    m_pBar->setValue(0);
    m_pBar->setTextVisible(false);
    m_pBar->setAccessibleName(QStringLiteral(u"התקדמות"));
    placeTwips(m_pBar, kBarDesign);
    m_pBar->hide();
}

void MailProgressWindow::DisplayAlert(const QString& mMsg, const QString& sSubject, qint32 Duration,
                                      bool FadeIn, bool FadeOut, bool rightToLeft) {
    displayPopup(mMsg, sSubject, Duration, FadeIn, FadeOut, rightToLeft);
}

void MailProgressWindow::AdvanceProgBar(qint16 PbStep) {
    m_progress.AdvanceProgBar(PbStep);
    progressChanged();
}

void MailProgressWindow::beforeDisplay() {
    frame().setVisible(false);
    m_started = false;
}

void MailProgressWindow::enterMode2() {
    m_pBar->show();
}

void MailProgressWindow::onArrival() {
    if (!m_started) {
        runWork();
    }
}

void MailProgressWindow::letEventsRun() {
    QCoreApplication::processEvents();
}

void MailProgressWindow::showWindow() {
    show();
}

void MailProgressWindow::repaint() {
    QWidget::repaint();
}

void MailProgressWindow::progressChanged() {
    m_pBar->setMaximum(m_progress.maximum);
    m_pBar->setValue(m_progress.shownValue());
}

void MailProgressWindow::unload() {
    frame().closeRequest();
}

} // namespace nuvro::mail
