#include "mail/MailProgressWindow.h"

#include "common/Globals.h"
#include "platform/dataaccess/NuvroJumper.h"
#include "popups/RunEndsWhenIdle.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <system_error>
#include <utility>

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

MailProgressWindow::ThreadStarter& threadStarter() {
    static MailProgressWindow::ThreadStarter starter;
    return starter;
}

std::thread startThread(std::function<void()> fn) {
    const auto& starter = threadStarter();
    return starter ? starter(std::move(fn)) : std::thread(std::move(fn));
}

} // namespace

// The window as the work thread sees it: each request is posted to the window thread, in order.
// The bar's state is kept here and sent along whenever it changes.
class MailProgressWindow::WorkLink : public MailWindowHooks {
public:
    explicit WorkLink(MailProgressWindow& window)
        : m_window(&window), m_progress(window.m_progress), m_sent(window.m_progress) {}

    void setStarted() override {
        post([](MailProgressWindow& w) { w.setStarted(); });
    }
    void letEventsRun() override {
        // The window thread runs its events by itself.
    }
    void showWindow() override {
        post([](MailProgressWindow& w) { w.showWindow(); });
    }
    void repaint() override {
        post([](MailProgressWindow& w) { w.repaint(); });
    }
    MailProgress& progress() override { return m_progress; }
    void progressChanged() override {
        if (m_progress.value == m_sent.value && m_progress.maximum == m_sent.maximum &&
            m_progress.mLastPercent == m_sent.mLastPercent) {
            return; // the component reports the same percentage many times over
        }
        m_sent = m_progress;
        post([shown = m_progress](MailProgressWindow& w) {
            w.m_progress = shown;
            w.progressChanged();
        });
    }
    void unload() override {
        post([](MailProgressWindow& w) { w.unload(); });
    }

private:
    template <class Step> void post(Step step) {
        QMetaObject::invokeMethod(
            m_window, [w = m_window, step] { step(*w); }, Qt::QueuedConnection);
    }

    MailProgressWindow* m_window;
    MailProgress m_progress;
    MailProgress m_sent;
};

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

MailProgressWindow::~MailProgressWindow() {
    // Windows stay loaded until the process ends, and the run is held open while the work runs;
    // a window destroyed anyway waits for its work rather than leave it a dangling window.
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

void MailProgressWindow::DisplayAlert(const QString& mMsg, const QString& sSubject, qint32 Duration,
                                      bool FadeIn, bool FadeOut, bool rightToLeft) {
    displayPopup(mMsg, sSubject, Duration, FadeIn, FadeOut, rightToLeft);
}

void MailProgressWindow::setThreadStarter(ThreadStarter starter) {
    threadStarter() = std::move(starter);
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
    if (!m_started && !working()) {
        startWork();
    }
}

void MailProgressWindow::startWork() {
    const Work work = takeWork();
    m_hold = std::make_unique<popups::RunHold>();
    m_link = std::make_unique<WorkLink>(*this);
    const bool withDatabase = globals().gJumper != nullptr;
    try {
        m_worker = startThread([this, work, link = m_link.get(), withDatabase] {
            try {
                // A database connection belongs to the thread that made it: the work makes its
                // own, and closes it here, after everything of the routine that used it.
                std::unique_ptr<data::NuvroJumper> db;
                if (withDatabase) {
                    db = std::make_unique<data::NuvroJumper>();
                    db->Init(true);
                }
                work(*link, db.get());
            } catch (...) {
                // The routines report their own failures; nothing is left to tell.
            }
            QMetaObject::invokeMethod(
                this, [this] { workEnded(); }, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        // No thread to be had: the work runs here, holding the window until it ends.
        m_link.reset();
        m_hold.reset();
        work(*this, globals().gJumper.get());
    }
}

void MailProgressWindow::workEnded() {
    m_worker.join();
    m_link.reset();
    afterWork();
    m_hold.reset(); // the run may end now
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
