#pragma once

// The Qt window of the pop-up frame. A form is made from it like this:
//   1. Derive from PopupWindow and pass a FrameVariant (OK button or not and its design place,
//      the mode-2 reserve R, the cmdOK bottom gap, whether mode 2 doubles the height, whether
//      the display operation shows the window).
//   2. Create the form's own controls in the constructor, as children of the window or of
//      PicLbl(); place them in twips with placeTwips().
//   3. Override the FrameView hooks the form needs: beforeDisplay(), enterMode2(), onArrival(),
//      layoutAdditions(), afterCloseRequest(). frame() gives the fields and the twips geometry.
//   4. cmdOK's click calls the virtual cmdOK_Click(), a close request unless the form overrides it.
//   5. Offer the display method under the form's name (DisplayAlert / DisplayAlarm) that calls
//      displayPopup().
// Close requests: close() (cmdOK and ImgClose do this) hides the window and keeps it loaded.
// Visible = True / False is show() / hide() / setVisible(): it goes through the frame.
// Focus: a pop-up shows without taking the keyboard; a click into it (on any of its controls)
// makes it the active window, so that a form whose controls accept focus can be finished with keys.
// A form that waits for an answer may also have the window manager list it once it has arrived
// (listWithWindowManager), so that Alt+Tab reaches it without a pointer.
// Screen readers: see PopupAccessibility.h.

#include "platform/screen/FontWarmUp.h"
#include "platform/screen/ScreenMetrics.h"
#include "popups/CloseImage.h"
#include "popups/PictureBox.h"
#include "popups/PopupFrame.h"
#include "popups/SurfaceBox.h"

#include <QList>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace nuvro::popups {

class PopupWindow : public QWidget, protected FrameView {
    Q_OBJECT
public:
    explicit PopupWindow(FrameVariant variant = {},
                         const screen::ScreenSource& screen = screen::platformScreen());
    ~PopupWindow() override;

    PopupFrame& frame() { return m_frame; }
    const PopupFrame& frame() const { return m_frame; }

    // The frame's controls. cmdOK() is null on forms without an OK button.
    PictureBox* PicLbl() const { return m_picLbl; }
    CloseImage* ImgClose() const { return m_imgClose; }
    QPushButton* cmdOK() const { return m_cmdOK; }
    QTimer& Timer1() { return m_timer1; }
    QTimer& Timer2() { return m_timer2; }
    // The window's own persistent drawing surface (the title line).
    SurfaceBox& surface() { return m_surface; }
    // The title line last printed.
    const QString& title() const { return m_title; }
    // What window lists, switchers and screen readers call the window, where it differs from its
    // drawn title (several alarms draw the same title). Empty: the drawn title.
    void setWindowName(const QString& name);

    qint32 twipsPerPixel() const { return m_k; }
    QRect toPixels(const TwipsRect& rect) const;
    void placeTwips(QWidget* widget, const TwipsRect& rect) const;

    // The display operation. Throws nuvro::Error (see PopupFrame::display).
    void displayPopup(const QString& mMsg, const QString& sSubject, qint32 Duration = 300,
                      bool FadeIn = false, bool FadeOut = false, bool rightToLeft = false);

    // Visible = True / False goes through the frame, whoever sets it.
    void setVisible(bool visible) override;

    // Every pop-up window of the run, loaded or not, in creation order.
    static QList<PopupWindow*> windows();

protected:
    // The OK button's click; the frame's default is a close request.
    virtual void cmdOK_Click();

    // From now on the window manager lists the window (Alt+Tab reaches it) where it stands; it
    // still stays on top and takes the keyboard only when the user switches to it.
    void listWithWindowManager();

    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Sees the presses on every control of the window: a click into it takes the keyboard.
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The frame's drawing and platform calls.
    void setMessageRightToLeft(bool rtl) final;
    void printTitle(const QString& sSubject) final;
    void printMessage(const QString& mMsg) final;
    void applyVisible(bool visible) final;
    void applyTopMost(bool topMost) final;
    void applyGeometry() final;
    void applyTimers() final;
    void windowHidden() final;

private:
    void tick(QTimer& timer, void (PopupFrame::*step)());
    void takeFirstStepSoon();
    void takeKeyboard();

    screen::FontsReady m_fontsReady; // first: the members below lay out text
    qint32 m_k;
    SurfaceBox m_surface;
    QString m_title;
    QString m_windowName;
    PopupFrame m_frame;
    PictureBox* m_picLbl;
    CloseImage* m_imgClose;
    QPushButton* m_cmdOK = nullptr;
    QTimer m_timer1;
    QTimer m_timer2;
    bool m_applyingVisible = false;
    bool m_listed = false;
};

} // namespace nuvro::popups
