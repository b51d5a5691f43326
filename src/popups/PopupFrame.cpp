/*
 * Runs a pop-up's life as a state machine in twips: the state is kept here and pushed to the
 * window through FrameView. display() takes a slot, places the window and starts Timer1, whose
 * ticks bring the window in and then count down. When a mode 1 count reaches 0, Timer2 takes over,
 * moves or fades the window out and lowers the shared count. closeRequest() hides at once instead.
 * The registry and gPopupCount are shared without locking, so frames belong on one thread.
 */
#include "popups/PopupFrame.h"

#include "platform/error/Error.h"

#include <limits>

namespace nuvro::popups {

namespace {

QList<PopupFrame*>& registry() {
    static QList<PopupFrame*> frames;
    return frames;
}

Error overflow(const char* where) {
    return Error(errnum::Overflow, QString::fromLatin1(where), QStringLiteral("Overflow"));
}

} // namespace

// Only stores the view and calls nothing on it, so an owner still under construction can pass
// itself. View and screen must outlive the frame.
PopupFrame::PopupFrame(FrameView& view, const screen::ScreenSource& screen, FrameVariant variant)
    : m_view(view), m_screen(screen), m_variant(variant) {
    if (m_variant.hasOkButton) {
        m_cmdOK = m_variant.okDesign;
    }
    registry().append(this);
}

PopupFrame::~PopupFrame() {
    registry().removeOne(this);
}

const QList<PopupFrame*>& PopupFrame::all() {
    return registry();
}

bool PopupFrame::anyActive() {
    for (const PopupFrame* frame : registry()) {
        if (frame->m_visible || frame->m_timer1 || frame->m_timer2) {
            return true;
        }
    }
    return false;
}

void PopupFrame::load() {
    if (m_loaded) {
        return;
    }
    m_loaded = true;
    m_fields.mMode = 1;
    m_fields.mStep = design::kStep;
}

qint32 PopupFrame::spaceBelowWorkArea() const {
    const screen::ScreenInfo s = m_screen.read();
    const qint32 k = s.twipsPerPixel;
    // The work area's bottom is in pixels, the height in twips: 16200 twips at 15 per pixel is
    // 1080, and a bottom at 1040 leaves 40 pixels, or 600 twips.
    return (s.height / k - s.workAreaBottomPx) * k;
}

void PopupFrame::display(const QString& mMsg, const QString& sSubject, qint32 Duration, bool FadeIn,
                         bool FadeOut, bool rightToLeft) {
    m_message = mMsg;
    load();
    m_view.beforeDisplay();
    m_view.setMessageRightToLeft(rightToLeft);

    if (gPopupCount == std::numeric_limits<qint16>::max()) {
        throw overflow("DisplayAlert");
    }
    ++gPopupCount;
    m_fields.mSlot = gPopupCount;

    const screen::ScreenInfo s = m_screen.read();
    m_window.left = s.width - m_window.width;

    m_fields.mTicksLeft = Duration;
    m_fields.mFadeOut = FadeOut;
    m_fields.mFadeIn = FadeIn;

    if (Duration == -1) {
        m_fields.mMode = 2;
        if (m_variant.doubleHeightInMode2) {
            // mMode must already be 2 here, because the layout run by resize() reads it to reserve
            // the strip under PicLbl.
            resize(m_window.width, m_window.height * 2);
        }
        if (m_variant.hasOkButton) {
            m_cmdOKVisible = true;
        }
        m_view.enterMode2();
    } else if (Duration == -2) {
        m_fields.mMode = 3;
        m_cmdOKVisible = false;
    }

    if (m_fields.mFadeIn) {
        m_fields.mFadeLevel = 100;
        // A fading window starts in its final place, stacked by slot: slot 2 at height 2370, with
        // 16200 and 600 as above, gives 10860.
        m_window.top = s.height - spaceBelowWorkArea() - m_fields.mSlot * m_window.height;
    } else {
        m_window.top = s.height;
    }
    m_view.applyGeometry();

    m_view.printTitle(sSubject);
    m_view.printMessage(m_message);

    if (m_variant.shownAtDisplay) {
        setVisible(true);
    }
    m_topMost = true;
    m_view.applyTopMost(true);
    setTimers(true, m_timer2);
}

void PopupFrame::timer1Tick() {
    if (!m_fields.mFadeIn) {
        const qint32 screenHeight = m_screen.read().height;
        if (m_window.top + m_window.height + spaceBelowWorkArea() > screenHeight) {
            m_window.top -= m_fields.mStep;
            m_view.applyGeometry();
            return;
        }
        if (m_fields.mMode == 2) {
            setTimers(false, m_timer2);
        }
    } else if (m_fields.mFadeLevel > 0) {
        --m_fields.mFadeLevel;
        return;
    }
    m_view.onArrival();
    countdownStep();
}

void PopupFrame::countdownStep() {
    // The count only runs down from values that never reach 0 (Duration 0 or below) for about a
    // year before it would wrap; it stops there instead.
    if (m_fields.mTicksLeft != std::numeric_limits<qint32>::min()) {
        --m_fields.mTicksLeft;
    }
    if (m_fields.mTicksLeft == 0) {
        // With Duration 300 the 300th countdown step lands here; mode 1 swaps Timer1 for Timer2,
        // other modes just stop counting.
        setTimers(false, m_fields.mMode == 1 ? true : m_timer2);
    }
}

void PopupFrame::timer2Tick() {
    bool finished = false;
    if (!m_fields.mFadeOut) {
        m_window.top += m_fields.mStep;
        // Moves two steps a tick (200 twips) while still on the screen. A window already hidden
        // finishes on its first tick.
        if (m_window.top < m_screen.read().height && m_visible) {
            m_window.top += m_fields.mStep;
        } else {
            finished = true;
        }
        m_view.applyGeometry();
    } else if (m_fields.mFadeLevel >= 100) {
        finished = true;
    } else {
        ++m_fields.mFadeLevel;
    }
    if (!finished) {
        return;
    }
    setTimers(m_timer1, false);
    m_topMost = false;
    m_view.applyTopMost(false);
    if (gPopupCount == std::numeric_limits<qint16>::min()) {
        throw overflow("Timer2");
    }
    --gPopupCount;
    hide();
}

void PopupFrame::closeRequest() {
    if (!m_loaded) {
        return;
    }
    // Timer2 is left running although the window is hidden, so its final tick still lowers
    // gPopupCount, from the 0 set below to -1 if nothing else is displayed meanwhile.
    setTimers(false, true);
    hide();
    gPopupCount = 0;
    m_view.afterCloseRequest();
}

void PopupFrame::setVisible(bool visible) {
    load();
    if (visible && !m_everShown) {
        m_everShown = true;
        m_visible = true;
        runLayout();
    }
    m_visible = visible;
    m_view.applyVisible(visible);
    if (!visible) {
        m_view.windowHidden();
    }
}

void PopupFrame::hide() {
    setVisible(false);
}

void PopupFrame::resize(qint32 width, qint32 height) {
    load();
    if (width == m_window.width && height == m_window.height) {
        return;
    }
    m_window.width = width;
    m_window.height = height;
    runLayout();
}

void PopupFrame::runLayout() {
    const qint32 reserve = m_fields.mMode == 2 ? m_variant.mode2Reserve : 0;
    m_picLbl.left = 80;
    m_picLbl.width = m_window.width - 160;
    // A doubled mode 2 window of 4740 gives 4740 - 360 - 80 - 750 = 3550, ending at 3910, above
    // cmdOK at 4095.
    m_picLbl.height = m_window.height - m_picLbl.top - 80 - reserve;
    m_shpLbl = TwipsRect{0, 0, m_picLbl.width, m_picLbl.height};
    if (m_variant.hasOkButton) {
        m_cmdOK.top = m_window.height - m_cmdOK.height - m_variant.okBottomGap;
    }
    m_view.layoutAdditions();
    m_view.applyGeometry();
}

// Callers pass a timer's current flag to leave it alone; the view hears only of real changes.
void PopupFrame::setTimers(bool timer1, bool timer2) {
    if (timer1 == m_timer1 && timer2 == m_timer2) {
        return;
    }
    m_timer1 = timer1;
    m_timer2 = timer2;
    m_view.applyTimers();
}

} // namespace nuvro::popups
