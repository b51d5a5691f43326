/*
 * Drives PopupFrame by hand through its life, with no real window or clock: display places it,
 * Timer1 ticks move or hold it and count its duration down, and Timer2 ticks take it away. A
 * recording view notes the callbacks the frame makes, and a fixed screen supplies the
 * measurements, so positions can be checked as exact twips. Windows share the global gPopupCount,
 * which display raises and from which each takes its slot. The duration selects the mode, and the
 * variants cover the differing button and layout rules of the forms.
 */
#include "popups/PopupFrame.h"

#include "platform/error/Error.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace nuvro::popups {
namespace {

constexpr qint32 kK = 15;
constexpr qint32 kScreenW = 1024 * kK; // 15360
constexpr qint32 kScreenH = 768 * kK;  // 11520
constexpr qint32 kPanelPx = 30;        // B = 450

// Records what the frame asks of its window.
class RecordingView : public FrameView {
public:
    PopupFrame* frame = nullptr;
    QStringList calls;
    QList<TwipsRect> printedInto; // PicLbl geometry at each printMessage
    std::function<void()> arrival;

    void beforeDisplay() override { calls << "beforeDisplay"; }
    void enterMode2() override { calls << "enterMode2"; }
    void onArrival() override {
        calls << "onArrival";
        if (arrival) {
            arrival();
        }
    }
    void layoutAdditions() override { calls << "layout"; }
    void afterCloseRequest() override { calls << "afterCloseRequest"; }
    void setMessageRightToLeft(bool rtl) override { calls << (rtl ? "rtl" : "ltr"); }
    void printTitle(const QString& s) override { calls << "title:" + s; }
    void printMessage(const QString& m) override {
        calls << "message:" + m;
        // Taken during the call because display may resize the box afterwards, as it does in mode
        // 1.
        printedInto << frame->picLbl();
    }
    void applyVisible(bool v) override { calls << (v ? "show" : "hide"); }
    void applyTopMost(bool) override {}
    void applyGeometry() override {}
    void applyTimers() override {}
};

class FrameTest : public ::testing::Test {
protected:
    // The count is global, so without this reset slots would depend on which tests ran before.
    void SetUp() override { gPopupCount = 0; }

    // The view comes first because the frame is constructed on a reference to it. Both live behind
    // unique_ptr, so references handed out stay valid when the vectors grow, and viewOf(i) belongs
    // to the i-th frame made.
    PopupFrame& makeFrame(FrameVariant variant = {}) {
        auto view = std::make_unique<RecordingView>();
        auto frame = std::make_unique<PopupFrame>(*view, screen, variant);
        view->frame = frame.get();
        views.push_back(std::move(view));
        frames.push_back(std::move(frame));
        return *frames.back();
    }
    RecordingView& viewOf(std::size_t i) { return *views.at(i); }

    // Timer1 ticks until the window has arrived; returns how many ticks moved it.
    static int slideIn(PopupFrame& frame) {
        int moves = 0;
        // A tick that leaves top unchanged is taken as the arrival tick. It is consumed but not
        // counted, so the countdown has already dropped by one when this returns.
        for (qint32 top = frame.window().top;; top = frame.window().top) {
            frame.timer1Tick();
            if (frame.window().top == top) {
                return moves;
            }
            ++moves;
        }
    }
    static int runTimer2(PopupFrame& frame) {
        int ticks = 0;
        // The cap ends the loop if Timer2 never switches itself off.
        while (frame.timer2Enabled() && ticks < 10000) {
            frame.timer2Tick();
            ++ticks;
        }
        return ticks;
    }

    // The third value is the work area's bottom in pixels: 738 * 15 = 11070, which leaves 450
    // twips for the panel. Frames are declared last so that they are destroyed before the views
    // and the screen they were built on.
    screen::FixedScreen screen{{kScreenW, kScreenH, 768 - kPanelPx, kK}};
    std::vector<std::unique_ptr<RecordingView>> views;
    std::vector<std::unique_ptr<PopupFrame>> frames;
};

TEST_F(FrameTest, DisplayPlacesTheWindowBelowTheScreenAtTheRightEdge) {
    PopupFrame& frame = makeFrame();
    frame.display("msg", "title", 300, false, false, true);
    EXPECT_EQ(frame.window(), (TwipsRect{kScreenW - 3585, kScreenH, 3585, 2370}));
    EXPECT_TRUE(frame.visible());
    EXPECT_TRUE(frame.topMost());
    EXPECT_TRUE(frame.timer1Enabled());
    EXPECT_EQ(gPopupCount, 1);
    EXPECT_EQ(frame.fields().mSlot, 1);
    EXPECT_EQ(frame.fields().mStep, 100);
    EXPECT_EQ(frame.fields().mMode, 1);
    EXPECT_EQ(viewOf(0).calls,
              (QStringList{"beforeDisplay", "rtl", "title:title", "message:msg", "layout", "show"}));
}

TEST_F(FrameTest, SlideInCountdownAndTimer2Start) {
    for (const qint32 duration : {1, 3}) {
        PopupFrame& frame = makeFrame();
        frame.display("m", "t", duration);
        // ceil((2370 + 450) / 100) moving ticks, then the arrival tick.
        EXPECT_EQ(slideIn(frame), 29);
        // The 29 moves take top from 11520 to 8620 and the bottom to 10990, the first stop at or
        // above 11070. The arrival tick already counts, so a duration of 1 starts Timer2 at once
        // and 3 needs two more ticks.
        EXPECT_EQ(frame.fields().mTicksLeft, duration - 1);
        const qint32 bottom = frame.window().top + frame.window().height;
        EXPECT_LE(bottom, kScreenH - 450);
        EXPECT_GT(bottom, kScreenH - 450 - 100);
        for (qint32 i = 1; i < duration; ++i) {
            EXPECT_FALSE(frame.timer2Enabled()) << "duration " << duration << " tick " << i;
            frame.timer1Tick();
        }
        EXPECT_FALSE(frame.timer1Enabled());
        EXPECT_TRUE(frame.timer2Enabled());
    }
}

TEST_F(FrameTest, DepartureSlidesDown200PerTickThenFinishes) {
    PopupFrame& frame = makeFrame();
    frame.display("m", "t", 1);
    slideIn(frame);
    const qint32 rest = frame.window().top;
    frame.timer2Tick();
    EXPECT_EQ(frame.window().top, rest + 200);
    // From 8620, the fifteenth step of 200 reaches 11620, the first position past the screen
    // bottom at 11520.
    runTimer2(frame);
    EXPECT_GE(frame.window().top, kScreenH);
    EXPECT_FALSE(frame.visible());
    EXPECT_FALSE(frame.topMost());
    EXPECT_EQ(gPopupCount, 0);
    EXPECT_FALSE(PopupFrame::anyActive());
}

TEST_F(FrameTest, CloseRequestWhileSlidingInHidesAtOnceAndNextTimer2TickFinishes) {
    PopupFrame& frame = makeFrame();
    frame.display("m", "t", 300);
    for (int i = 0; i < 5; ++i) {
        frame.timer1Tick();
    }
    frame.closeRequest();
    EXPECT_FALSE(frame.visible());
    EXPECT_FALSE(frame.timer1Enabled());
    EXPECT_TRUE(frame.timer2Enabled());
    EXPECT_EQ(gPopupCount, 0);
    EXPECT_EQ(viewOf(0).calls.last(), "afterCloseRequest");
    EXPECT_TRUE(PopupFrame::anyActive()); // still leaving

    // The window is already hidden, so no slide down remains and one tick finishes it.
    EXPECT_EQ(runTimer2(frame), 1);
    EXPECT_EQ(gPopupCount, -1);
    EXPECT_FALSE(frame.topMost());
    EXPECT_FALSE(PopupFrame::anyActive());
    EXPECT_TRUE(frame.isLoaded());
}

TEST_F(FrameTest, SlidingWindowsOverlapFadingWindowsStack) {
    PopupFrame& a = makeFrame();
    PopupFrame& b = makeFrame();
    a.display("a", "", 300);
    b.display("b", "", 300);
    slideIn(a);
    slideIn(b);
    EXPECT_EQ(a.window().top, b.window().top);

    PopupFrame& c = makeFrame();
    PopupFrame& d = makeFrame();
    c.display("c", "", 300, true);
    d.display("d", "", 300, true);
    EXPECT_EQ(c.fields().mSlot, 3);
    // Slot 3 puts the top three heights above the work area's bottom: 11070 - 7110 = 3960, and d
    // in slot 4 lands at 1590. The sliding windows a and b used up slots too, although they rest
    // at the same height.
    EXPECT_EQ(c.window().top, kScreenH - 450 - 3 * 2370);
    EXPECT_EQ(d.window().top, c.window().top - 2370);
}

TEST_F(FrameTest, FadeHoldsHundredTicksEachWay) {
    PopupFrame& frame = makeFrame();
    frame.display("m", "t", 2, true, true);
    const TwipsRect placed = frame.window();
    for (int i = 0; i < 100; ++i) {
        frame.timer1Tick();
    }
    // The first hundred ticks leave the duration of 2 untouched; the next two use it up and start
    // Timer2.
    EXPECT_EQ(frame.fields().mTicksLeft, 2);
    EXPECT_EQ(frame.window(), placed);
    frame.timer1Tick();
    frame.timer1Tick();
    EXPECT_TRUE(frame.timer2Enabled());
    EXPECT_EQ(runTimer2(frame), 101);
    EXPECT_EQ(frame.window(), placed);
    EXPECT_FALSE(frame.visible());
}

TEST_F(FrameTest, AfterACloseTheNextFadeInWindowGetsSlotZero) {
    PopupFrame& first = makeFrame();
    first.display("m", "t", 300);
    first.closeRequest();
    runTimer2(first);
    ASSERT_EQ(gPopupCount, -1);
    PopupFrame& next = makeFrame();
    next.display("m", "t", 300, true);
    EXPECT_EQ(next.fields().mSlot, 0);
    EXPECT_EQ(next.window().top, kScreenH - 450);
}

TEST_F(FrameTest, ModeOnePrintsIntoTheDesignBoxThatGrowsWhenShown) {
    PopupFrame& frame = makeFrame();
    frame.display("m", "t", 300);
    EXPECT_EQ(viewOf(0).printedInto, (QList<TwipsRect>{{120, 360, 3375, 1335}}));
    // Once shown, the box is 160 narrower and 440 shorter than the 3585 by 2370 window. The
    // message was printed before that, into the design size.
    EXPECT_EQ(frame.picLbl(), (TwipsRect{80, 360, 3425, 1930}));
    EXPECT_EQ(frame.shpLbl(), (TwipsRect{0, 0, 3425, 1930}));
    EXPECT_FALSE(frame.cmdOKVisible());
}

struct ModeTwoCase {
    const char* form;
    FrameVariant variant;
    qint32 windowHeight;
    TwipsRect picLbl;
    qint32 okTop; // 0: no button
};

void PrintTo(const ModeTwoCase& c, std::ostream* os) {
    *os << c.form;
}

class ModeTwoLayout : public FrameTest, public ::testing::WithParamInterface<ModeTwoCase> {};

TEST_P(ModeTwoLayout, HoldsUntilOkWithTheFormsLayout) {
    const ModeTwoCase& c = GetParam();
    PopupFrame& frame = makeFrame(c.variant);
    frame.display("m", "t", -1);
    frame.setVisible(true); // the mail forms' work routine shows them
    EXPECT_EQ(frame.fields().mMode, 2);
    EXPECT_EQ(frame.window().height, c.windowHeight);
    EXPECT_EQ(frame.picLbl(), c.picLbl);
    EXPECT_EQ(frame.shpLbl(), (TwipsRect{0, 0, c.picLbl.width, c.picLbl.height}));
    EXPECT_EQ(frame.cmdOKVisible(), c.okTop != 0);
    if (c.okTop != 0) {
        EXPECT_EQ(frame.cmdOK().top, c.okTop);
    }
    slideIn(frame);
    EXPECT_FALSE(frame.timer1Enabled());
    EXPECT_FALSE(frame.timer2Enabled());
    // The arrival tick takes -1 to -2 and leaves neither timer running, so the window stays until
    // something closes it.
    EXPECT_EQ(frame.fields().mTicksLeft, -2);
    EXPECT_TRUE(frame.visible());
}

FrameVariant alarmVariant() {
    FrameVariant v;
    v.okDesign = {240, 1800, 1695, 495};
    v.okBottomGap = 100;
    v.mode2Reserve = 950;
    return v;
}
// With no button and no doubling, this form keeps its height of 2370 in mode 2, and display leaves
// it hidden.
FrameVariant mailVariant() {
    FrameVariant v;
    v.hasOkButton = false;
    v.doubleHeightInMode2 = false;
    v.shownAtDisplay = false;
    return v;
}

// The text box gives up 440 plus the variant's reserve: 4740 - 440 - 950 = 3350 for the alarm, and
// 1190 in total for the other two, giving 3550 and 1180. The button sits its own height plus a gap
// above the bottom: 4740 - 495 - 150 = 4095, or 4145 with the alarm's gap of 100.
INSTANTIATE_TEST_SUITE_P(
    Forms, ModeTwoLayout,
    ::testing::Values(ModeTwoCase{"alert", FrameVariant{}, 4740, {80, 360, 3425, 3550}, 4095},
                      ModeTwoCase{"alarm", alarmVariant(), 4740, {80, 360, 3425, 3350}, 4145},
                      ModeTwoCase{"mail", mailVariant(), 2370, {80, 360, 3425, 1180}, 0}),
    [](const auto& p) { return std::string(p.param.form); });

TEST_F(FrameTest, ModeTwoAlertPrintsIntoTheFinalBox) {
    PopupFrame& frame = makeFrame();
    frame.display("m", "t", -1);
    // In mode 2 the box gets its final size before the message is printed, unlike in mode 1.
    EXPECT_EQ(viewOf(0).printedInto, (QList<TwipsRect>{{80, 360, 3425, 3550}}));
}

TEST_F(FrameTest, MailFormStaysHiddenAndStartsItsWorkOnArrival) {
    PopupFrame& frame = makeFrame(mailVariant());
    RecordingView& view = viewOf(0);
    bool timer1AtArrival = true;
    qint32 ticksLeftAtArrival = 0;
    // Sampled inside the callback because the state changes right after it: Timer1 is already off,
    // but the count still reads -1 and drops to -2 only once onArrival returns.
    view.arrival = [&] {
        timer1AtArrival = frame.timer1Enabled();
        ticksLeftAtArrival = frame.fields().mTicksLeft;
    };
    frame.display("m", "t", -1);
    EXPECT_FALSE(frame.visible());
    EXPECT_TRUE(view.calls.contains("enterMode2"));
    EXPECT_FALSE(view.calls.contains("show"));
    slideIn(frame);
    EXPECT_EQ(view.calls.count("onArrival"), 1);
    EXPECT_FALSE(timer1AtArrival);
    EXPECT_EQ(ticksLeftAtArrival, -1);
    EXPECT_EQ(frame.fields().mTicksLeft, -2);
}

TEST_F(FrameTest, DurationsThatNeverEndKeepTheWindowUntilClosed) {
    struct Case {
        qint32 duration;
        qint16 mode;
        bool okVisible;
    };
    for (const Case c : {Case{-2, 3, false}, Case{0, 1, false}, Case{-5, 1, false}}) {
        PopupFrame& frame = makeFrame();
        frame.display("m", "t", c.duration);
        EXPECT_EQ(frame.fields().mMode, c.mode);
        EXPECT_EQ(frame.cmdOKVisible(), c.okVisible);
        slideIn(frame);
        // These 500 further ticks must not end the window. With these durations Timer1 keeps
        // running, whereas -1 stops it on arrival.
        for (int i = 0; i < 500; ++i) {
            frame.timer1Tick();
        }
        EXPECT_TRUE(frame.timer1Enabled()) << c.duration;
        EXPECT_FALSE(frame.timer2Enabled()) << c.duration;
        EXPECT_TRUE(frame.visible()) << c.duration;
        frame.closeRequest();
        runTimer2(frame);
        EXPECT_FALSE(frame.visible());
    }
}

TEST_F(FrameTest, SecondDisplayOfTheSameWindowRunsEveryStepAgain) {
    PopupFrame& frame = makeFrame();
    frame.display("first", "t", -1);
    slideIn(frame);
    frame.display("second", "t", -1);
    // The doubling starts from the current height, so 2370 became 4740 and now 9480, and the
    // button is placed from that new height.
    EXPECT_EQ(frame.window().height, 9480);
    EXPECT_EQ(frame.window().top, kScreenH);
    EXPECT_EQ(frame.fields().mSlot, 2);
    EXPECT_EQ(frame.cmdOK().top, 9480 - 495 - 150);
    EXPECT_EQ(viewOf(0).calls.count("message:second"), 1);
    EXPECT_EQ(viewOf(0).calls.count("message:first"), 1);
}

TEST_F(FrameTest, WithoutABottomPanelTheWindowRestsOnTheScreenBottom) {
    screen.set({kScreenW, kScreenH, 768, kK});
    PopupFrame& frame = makeFrame();
    frame.display("m", "t", 300);
    EXPECT_EQ(frame.spaceBelowWorkArea(), 0);
    slideIn(frame);
    const qint32 bottom = frame.window().top + frame.window().height;
    EXPECT_LE(bottom, kScreenH);
    EXPECT_GT(bottom, kScreenH - 100);
}

TEST_F(FrameTest, PopupCountOverflowStopsTheDisplay) {
    // The largest 16-bit value, so the raise inside display fails. It has to come before the
    // window is shown or Timer1 started, or either would be left on.
    gPopupCount = 32767;
    PopupFrame& frame = makeFrame();
    try {
        frame.display("m", "t", 300);
        FAIL() << "no overflow";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), errnum::Overflow);
    }
    EXPECT_FALSE(frame.visible());
    EXPECT_FALSE(frame.timer1Enabled());
}

} // namespace
} // namespace nuvro::popups
