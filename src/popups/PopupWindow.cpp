#include "popups/PopupWindow.h"

#include "platform/error/Error.h"
#include "platform/screen/WindowManagerListing.h"
#include "popups/PopupAccessibility.h"
#include "popups/PopupStyle.h"
#include "popups/PrintWrapped.h"
#include "popups/ReadableText.h"
#include "popups/RunEndsWhenIdle.h"
#include "popups/SetTopMost.h"
#include "popups/Tick.h"
#include "popups/Twips.h"

#include <QCloseEvent>
#include <QPainter>
#include <QWindow>

namespace nuvro::popups {

namespace {

QList<PopupWindow*>& windowList() {
    static QList<PopupWindow*> list;
    return list;
}

} // namespace

PopupWindow::PopupWindow(FrameVariant variant, const screen::ScreenSource& screen)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint),
      m_k(screen.read().twipsPerPixel),
      m_surface(style::windowBackground(), style::windowText(), style::windowFont(), m_k),
      m_frame(*this, screen, variant), m_picLbl(new PictureBox(this, m_k)), m_imgClose(new CloseImage(this)) {
    installPopupAccessibility();
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    setFont(style::windowFont());
    if (variant.hasOkButton) {
        m_cmdOK = new QPushButton(QStringLiteral("OK"), this);
        m_cmdOK->setObjectName(QStringLiteral("cmdOK"));
        m_cmdOK->setFont(style::buttonFont());
        m_cmdOK->setFocusPolicy(Qt::NoFocus);
        m_cmdOK->hide();
        connect(m_cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    }
    connect(m_imgClose, &CloseImage::clicked, this, &QWidget::close);
    m_timer1.setInterval(kTick);
    m_timer2.setInterval(kTick);
    connect(&m_timer1, &QTimer::timeout, this, [this] { tick(m_timer1, &PopupFrame::timer1Tick); });
    connect(&m_timer2, &QTimer::timeout, this, [this] { tick(m_timer2, &PopupFrame::timer2Tick); });
    applyGeometry();
    windowList().append(this);
}

PopupWindow::~PopupWindow() {
    windowList().removeOne(this);
}

QList<PopupWindow*> PopupWindow::windows() {
    return windowList();
}

QRect PopupWindow::toPixels(const TwipsRect& rect) const {
    return popups::toPixels(rect, m_k);
}

void PopupWindow::placeTwips(QWidget* widget, const TwipsRect& rect) const {
    widget->setGeometry(toPixels(rect));
}

void PopupWindow::displayPopup(const QString& mMsg, const QString& sSubject, qint32 Duration, bool FadeIn,
                               bool FadeOut, bool rightToLeft) {
    m_frame.display(mMsg, sSubject, Duration, FadeIn, FadeOut, rightToLeft);
}

void PopupWindow::setVisible(bool visible) {
    if (m_applyingVisible) {
        QWidget::setVisible(visible);
        return;
    }
    m_frame.setVisible(visible);
}

void PopupWindow::tick(QTimer& timer, void (PopupFrame::*step)()) {
    try {
        (m_frame.*step)();
    } catch (const Error&) {
        // A failing tick ends its own event only, as an unhandled error in a timer event would.
        timer.stop();
    }
}

void PopupWindow::cmdOK_Click() {
    close();
}

void PopupWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    m_frame.closeRequest();
}

void PopupWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), m_surface.background());
    painter.drawImage(0, 0, m_surface.image());
}

void PopupWindow::setMessageRightToLeft(bool rtl) {
    m_picLbl->setRightToLeft(rtl);
}

void PopupWindow::printTitle(const QString& sSubject) {
    m_surface.setCurrentX(design::kTitleAt.x());
    m_surface.setCurrentY(design::kTitleAt.y());
    m_surface.print(sSubject, true);
    m_title = sSubject;
    // The name that window lists and switchers show; the window draws no title bar.
    setWindowTitle(m_windowName.isEmpty() ? sSubject : m_windowName);
    update();
}

void PopupWindow::setWindowName(const QString& name) {
    m_windowName = name;
    setWindowTitle(name.isEmpty() ? m_title : name);
}

void PopupWindow::printMessage(const QString& mMsg) {
    SurfaceBox& box = m_picLbl->box();
    box.setCurrentX(0);
    box.setCurrentY(box.textHeight());
    m_picLbl->update();
    ReadableText readable(box);
    try {
        PrintWrapped(readable, mMsg);
    } catch (const Error&) {
        m_picLbl->setReadableText(readable.text()); // what was drawn before the failure
        throw;
    }
    m_picLbl->setReadableText(readable.text());
}

void PopupWindow::applyVisible(bool visible) {
    m_applyingVisible = true;
    QWidget::setVisible(visible);
    m_applyingVisible = false;
    if (visible && windowHandle() != nullptr) {
        windowHandle()->installEventFilter(this); // a second install replaces the first
    }
}

bool PopupWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::MouseButtonPress) {
        takeKeyboard();
    }
    return QWidget::eventFilter(watched, event);
}

void PopupWindow::takeKeyboard() {
    QWindow* window = windowHandle();
    if (window == nullptr || window->isActive()) {
        return;
    }
    // The window was made unable to take the keyboard so that it never takes it by itself; the
    // user's click lifts that. Bypassing the window manager, the window asks for the focus itself.
    window->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    window->requestActivate();
}

void PopupWindow::listWithWindowManager() {
    // Once: a window that keeps ticking after its arrival (fading in) arrives on every tick.
    if (m_listed || !isVisible()) {
        return;
    }
    m_listed = true;
    screen::listWithWindowManager(windowHandle());
}

void PopupWindow::applyTopMost(bool topMost) {
    winId(); // the native window must exist to carry the flag
    SetTopMost(windowHandle(), topMost);
}

void PopupWindow::applyGeometry() {
    const TwipsRect& window = m_frame.window();
    m_surface.setSize(window.width, window.height);
    setGeometry(toPixels(window).translated(m_frame.screen().originPx()));
    m_picLbl->setTwipsGeometry(m_frame.picLbl());
    m_picLbl->setShape(m_frame.shpLbl());
    placeTwips(m_imgClose, m_frame.imgClose());
    if (m_cmdOK != nullptr) {
        placeTwips(m_cmdOK, m_frame.cmdOK());
        m_cmdOK->setVisible(m_frame.cmdOKVisible());
    }
}

void PopupWindow::applyTimers() {
    for (auto [timer, on] :
         {std::pair{&m_timer1, m_frame.timer1Enabled()}, std::pair{&m_timer2, m_frame.timer2Enabled()}}) {
        if (!on) {
            timer->stop();
        } else if (!timer->isActive()) {
            timer->start();
            if (timer == &m_timer1) {
                takeFirstStepSoon();
            }
        }
    }
}

void PopupWindow::takeFirstStepSoon() {
    // The first step of Timer1 runs as soon as the event loop is free instead of one tick after
    // display: the window slides in a tick sooner, through the same steps at the same pace.
    QTimer::singleShot(0, this, [this] {
        if (m_timer1.isActive()) {
            m_timer1.start();
            tick(m_timer1, &PopupFrame::timer1Tick);
        }
    });
}

void PopupWindow::windowHidden() {
    scheduleIdleCheck();
}

} // namespace nuvro::popups
