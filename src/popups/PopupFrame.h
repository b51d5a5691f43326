#pragma once

#include "platform/screen/ScreenMetrics.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QtGlobal>

namespace nuvro::popups {

// Stacking counter shared by every pop-up of the run: +1 per display, -1 when a window finishes
// leaving, 0 on any close request (so it can go negative).
inline qint16 gPopupCount = 0;

struct TwipsRect {
    qint32 left = 0;
    qint32 top = 0;
    qint32 width = 0;
    qint32 height = 0;
    bool operator==(const TwipsRect&) const = default;
};

// Design geometry of the frame's controls, in twips.
namespace design {
inline constexpr TwipsRect kWindow{0, 0, 3585, 2370};
inline constexpr TwipsRect kPicLbl{120, 360, 3375, 1335};
inline constexpr TwipsRect kShpLbl{0, 0, 3375, 255};
inline constexpr TwipsRect kImgClose{3300, 75, 195, 195};
inline constexpr TwipsRect kAlertOk{1080, 1800, 1695, 495};
inline constexpr qint16 kStep = 100;
inline constexpr QPoint kTitleAt{80, 60};
} // namespace design

// Per-window fields; all start at 0 / false.
struct FrameFields {
    qint32 mTicksLeft = 0;
    qint16 mStep = 0;
    qint16 mSlot = 0;
    qint16 mMode = 0; // 1 timed, 2 hold until OK (Duration -1), 3 hold until closed (Duration -2)
    bool mFadeIn = false;
    bool mFadeOut = false;
    qint16 mFadeLevel = 0;
};

// What one form changes in the frame (the other differences are FrameView hooks).
struct FrameVariant {
    bool hasOkButton = true;               // frmAlert, frmAlarm; the mail forms have none
    TwipsRect okDesign = design::kAlertOk; // cmdOK's design place
    qint32 okBottomGap = 150;              // cmdOK top = inner height - its height - this
    qint32 mode2Reserve = 750;             // R: strip kept free under PicLbl in mode 2
    bool doubleHeightInMode2 = true;       // the mail forms keep their height (and show pBar)
    bool shownAtDisplay = true;            // the mail forms stay hidden until their work shows them
};

// What the frame asks of its window. PopupWindow implements the drawing calls; forms override
// the hooks (all default to nothing).
class FrameView {
public:
    virtual ~FrameView() = default;

    // --- hooks of the forms ---
    // Display, before the right-to-left property is set (frmAlarm fills its snooze list; the
    // mail forms hide the window and clear mStarted).
    virtual void beforeDisplay() {}
    // Display with Duration -1, after the frame's own mode-2 changes (the mail forms show pBar).
    virtual void enterMode2() {}
    // The Timer1 tick on which the window arrives: after the mode-2 stop, before the countdown.
    virtual void onArrival() {}
    // After the frame's layout rule placed PicLbl, shpLbl and cmdOK.
    virtual void layoutAdditions() {}
    // After the frame handled a close request (frmAlarm, frmSendEmail: CloseAppIfIdle).
    virtual void afterCloseRequest() {}

    // --- drawing and platform calls of the frame ---
    virtual void setMessageRightToLeft(bool rtl) = 0;
    // Title: drawing position (80, 60) of the window, sSubject printed with a line end.
    virtual void printTitle(const QString& sSubject) = 0;
    // PicLbl: x = 0, y = height of "A", then PrintWrapped. May throw nuvro::Error.
    virtual void printMessage(const QString& mMsg) = 0;
    virtual void applyVisible(bool visible) = 0;
    virtual void applyTopMost(bool topMost) = 0;
    virtual void applyGeometry() = 0; // window and controls from the frame's twips
    virtual void applyTimers() = 0;   // Timer1 / Timer2 enabled flags from the frame
    virtual void windowHidden() {}    // after every hide (the run may now be idle)
};

// The pop-up frame as plain logic: fields, geometry in twips, the display operation, the layout
// rule, the two timers' ticks and the close request. Tests step it tick by tick.
class PopupFrame {
public:
    PopupFrame(FrameView& view, const screen::ScreenSource& screen, FrameVariant variant = {});
    ~PopupFrame();
    PopupFrame(const PopupFrame&) = delete;
    PopupFrame& operator=(const PopupFrame&) = delete;

    // First use of the window: mMode = 1, mStep = 100. Every operation below loads first.
    void load();
    bool isLoaded() const { return m_loaded; }

    // DisplayAlert / DisplayAlarm; rightToLeft is the run's direction, which the caller knows.
    // Throws nuvro::Error (gPopupCount overflow, text layout).
    void display(const QString& mMsg, const QString& sSubject, qint32 Duration = 300, bool FadeIn = false,
                 bool FadeOut = false, bool rightToLeft = false);
    void timer1Tick();
    void timer2Tick();
    // The unload: OK, the close image or code closing the window. The window stays loaded.
    void closeRequest();

    // Visible = True / False, as the forms' own code sets it.
    void setVisible(bool visible);
    // A change of the window's size; runs the layout rule when the size changes.
    void resize(qint32 width, qint32 height);

    const FrameFields& fields() const { return m_fields; }
    const FrameVariant& variant() const { return m_variant; }
    const QString& message() const { return m_message; }
    const TwipsRect& window() const { return m_window; }
    const TwipsRect& picLbl() const { return m_picLbl; }
    const TwipsRect& shpLbl() const { return m_shpLbl; }
    const TwipsRect& cmdOK() const { return m_cmdOK; }
    const TwipsRect& imgClose() const { return m_imgClose; }
    bool cmdOKVisible() const { return m_cmdOKVisible; }
    bool visible() const { return m_visible; }
    bool topMost() const { return m_topMost; }
    bool timer1Enabled() const { return m_timer1; }
    bool timer2Enabled() const { return m_timer2; }
    const screen::ScreenSource& screen() const { return m_screen; }

    // B: the space below the work area, in twips (the bottom panel's height, or 0).
    qint32 spaceBelowWorkArea() const;

    // Every frame of the run (loaded or not), in creation order.
    static const QList<PopupFrame*>& all();
    // True while a pop-up of the run is visible or has a timer running.
    static bool anyActive();

private:
    void runLayout();
    void countdownStep();
    void setTimers(bool timer1, bool timer2);
    void hide();

    FrameView& m_view;
    const screen::ScreenSource& m_screen;
    FrameVariant m_variant;
    FrameFields m_fields;
    QString m_message;
    TwipsRect m_window = design::kWindow;
    TwipsRect m_picLbl = design::kPicLbl;
    TwipsRect m_shpLbl = design::kShpLbl;
    TwipsRect m_cmdOK;
    TwipsRect m_imgClose = design::kImgClose;
    bool m_cmdOKVisible = false;
    bool m_loaded = false;
    bool m_everShown = false;
    bool m_visible = false;
    bool m_topMost = false;
    bool m_timer1 = false;
    bool m_timer2 = false;
};

} // namespace nuvro::popups
