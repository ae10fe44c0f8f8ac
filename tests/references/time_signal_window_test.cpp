// The time-signal decoder window offscreen: a generated DCF77 signal through the decoder into
// the window (caption, date, phase accuracy, level bar); the PC-clock difference and its
// folding across midnight; a refused clock setting; the program's clock left alone with the
// sample clock as primary source; closing stops the decoding.
#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "config/sound_thread_settings.h"
#include "config/user_config.h"
#include "app/ui/context_help.h"
#include "dsp/time_base.h"
#include "platform/instance_info.h"
#include "references/references_signals.h"
#include "references/time_signal_decoder.h"
#include "references/time_signal_view.h"
#include "references/ui/time_signal_window.h"
#include "support/clock_capability.h"
#include "support/gui_application.h"
#include "util/date_time.h"
#include "util/ui/color_button.h"

namespace time_signal_window_test {

namespace {

using references_test::TimeSignal;

class TimeSignalWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedU_ = std::make_unique<T_UConfig>(UConfig);
        UConfig.DCF77F_center = TimeSignal::kCarrier;
        UConfig.DCF77Form.Left = UConfig.DCF77Form.Top = -9999;
        DCF77_SignalType = DCF77_SIGNAL_UNKNOWN;
        DCF77_ResetDecoder(&DCF77_Decoder);
    }
    void TearDown() override
    {
        form_.reset();
        TIM_AudioTimeOffset.store(savedAudioOffset_);
        TIM_CounterOffset.store(savedCounterOffset_);
        UConfig = *savedU_;
    }
    // Feeds 200 seconds of a DCF77 signal (CET) through the decoder: enough for a decoded minute.
    static void DecodeDcf77()
    {
        references_test::DecodeDcf77Signal(UTL_DateTimeToUnix(2025, 1, 15, 10, 20, 23) + 0.4, 200.0);
        ASSERT_EQ(DCF77_ReadTime().decodeState, DCF77_DECODE_PLAUSIBLE);
    }
    template <typename W>
    W* Child(const char* name)
    {
        W* w = form_->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString Text(const char* name) { return Child<QLabel>(name)->text(); }
    std::unique_ptr<T_UConfig> savedU_;
    std::unique_ptr<TDCF77Form> form_;
    double savedAudioOffset_ = TIM_AudioTimeOffset.load();
    double savedCounterOffset_ = TIM_CounterOffset.load();
};

TEST_F(TimeSignalWindow, ADecodedSignalShowsOnTheWindow)
{
    form_ = std::make_unique<TDCF77Form>();
    form_->show();
    EXPECT_EQ(UConfig.DCF77Active, 1);
    EXPECT_EQ(Child<QLineEdit>("Ed_Fcenter")->text(), "2000");
    ASSERT_NO_FATAL_FAILURE(DecodeDcf77());
    form_->Timer1Timer();
    EXPECT_EQ(form_->windowTitle(), "Time Sig Decoder: DCF");
    EXPECT_EQ(Text("Lab_Date"), "2025-01-15");
    EXPECT_TRUE(Text("Lab_PhaseAccuracy").endsWith('%'));
    EXPECT_EQ(Text("Lab_PhaseAccuracy"), QString::number(DCF77_Decoder.confidence) + "%");
    EXPECT_TRUE(Text("Lab_SignalAmplitude").endsWith(" dBFS"));
    const double level = 20.0 * std::log10(DCF77_GetLongTermAmplitude());
    EXPECT_EQ(Text("Lab_SignalAmplitude"), QString::asprintf("%.0f dBFS", level));
    const int w = form_->width() - 15;
    EXPECT_EQ(Child<QFrame>("Shp_AmplitudeIndicator")->width(),
              static_cast<int>(std::min<double>(w, (level + 100.0) * w * 0.01)));
    EXPECT_GT(Child<QFrame>("Shp_AmplitudeIndicator")->width(), 1);
}

// A second program instance names itself in the caption, before and after a signal is decoded.
TEST_F(TimeSignalWindow, ASecondInstanceSaysSoInTheCaption)
{
    const T_InstanceInfo saved = InstanceInfo;
    InstanceInfo.InstanceNr = 2;
    form_ = std::make_unique<TDCF77Form>();
    EXPECT_STREQ(InstanceInfo.SplashText, "constructed DCF77 decoder");  // the window says it is made
    EXPECT_EQ(APPUI_HelpContextOf(form_.get()), 1200);
    EXPECT_EQ(form_->windowTitle(), "Time Signal Decoder [3]");
    form_->show();
    ASSERT_NO_FATAL_FAILURE(DecodeDcf77());
    form_->Timer1Timer();
    EXPECT_EQ(form_->windowTitle(), "Time Sig Decoder: DCF [3]");
    form_->Timer1Timer();
    EXPECT_EQ(form_->windowTitle(), "Time Sig Decoder: DCF [3]");
    InstanceInfo = saved;
}

TEST_F(TimeSignalWindow, PcClockDifferencesTable)
{
    const double day = UTL_DateTimeToUnix(2025, 6, 1, 0, 0, 0);
    const struct {
        const char* what;
        double system, decoded;
        const char* shown;
        double internal;  // the program's clock minus the decoded time, folded
    } cases[] = {
        {"PC 5 s ahead", day + 3600.0 + 5.0, day + 3600.0, "+00:00:05.0", 5.0},
        {"23:59:58 apart", day + 86399.0, day + 1.0, "-00:00:02.0", -2.0},
        {"PC past midnight", day + 86400.0 + 1.0, day + 86399.0, "+00:00:02.0", 2.0},
        {"PC before midnight", day + 86399.0, day + 86400.0 + 2.0, "-00:00:03.0", -3.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        T_TimeSignalWindow window;
        T_TimeSignalView view;
        // A jump is taken at once; the steps after it keep the value.
        for (int i = 0; i < 3; ++i) {
            const double dt = i * 0.3;
            DCF77WIN_Step(&window, &view, {c.system + dt, c.system + dt, true, c.decoded + dt}, 300);
        }
        EXPECT_EQ(view.PcError, c.shown);
        EXPECT_NEAR(window.SmoothedInternalDifference, c.internal, 1e-6);
    }
}

TEST_F(TimeSignalWindow, SmallChangesAreSmoothed)
{
    T_TimeSignalWindow window;
    T_TimeSignalView view;
    const double t = UTL_DateTimeToUnix(2025, 6, 1, 12, 0, 0);
    DCF77WIN_Step(&window, &view, {t + 0.5, t, true, t}, 300);  // 0.5: smoothed from 0
    EXPECT_NEAR(window.SmoothedPcDifference, 0.05, 1e-9);
    DCF77WIN_Step(&window, &view, {t + 0.6, t, true, t}, 300);  // not 0.2 s after the last step
    EXPECT_NEAR(window.SmoothedPcDifference, 0.05, 1e-9);
}

TEST_F(TimeSignalWindow, RefusedClockSettingFailsAndTheSystemTimeKeepsItsCounterOffset)
{
    ASSERT_TRUE(test_support::DropCapSysTime());
    form_ = std::make_unique<TDCF77Form>();
    form_->show();
    ASSERT_NO_FATAL_FAILURE(DecodeDcf77());
    UConfig.PrimaryTimeSource = CFG_TIME_SOURCE_SYSTEM;
    const double counterOffset = TIM_CounterOffset.load();
    T_TimeSignalWindow window;
    T_TimeSignalView view;
    const double t = UTL_DateTimeToUnix(2025, 6, 1, 12, 0, 0);
    DCF77WIN_ToggleSetClock(&window);
    EXPECT_EQ(window.SetClockRequest, DCF77WIN_SET_REQUESTED);
    DCF77WIN_Step(&window, &view, {t, t + 400.0, true, t}, 300);  // the program's clock 400 s ahead
    EXPECT_EQ(window.SetClockRequest, DCF77WIN_SET_FAILED);
    EXPECT_EQ(view.SetClockCaption, "Failed");
    EXPECT_EQ(view.SetClockColour, DCF77WIN_FAILED);
    EXPECT_EQ(TIM_CounterOffset.load(), counterOffset);  // beyond 300 s: left alone
    // Served once: a second press clears it, a third asks again.
    DCF77WIN_ToggleSetClock(&window);
    EXPECT_EQ(window.SetClockRequest, DCF77WIN_SET_NONE);
    // Through the window's button.
    QTest::mouseClick(Child<QPushButton>("Btn_SetPcClock"), Qt::LeftButton);
    EXPECT_EQ(form_->State().SetClockRequest, DCF77WIN_SET_REQUESTED);
    QTest::qWait(300);
    form_->Timer1Timer();
    EXPECT_EQ(Child<QPushButton>("Btn_SetPcClock")->text(), "Failed");
    EXPECT_EQ(static_cast<TColorButton*>(Child<QPushButton>("Btn_SetPcClock"))->BackColor(), 0xBFBFFF);
}

TEST_F(TimeSignalWindow, TheSampleClockAsSourceMovesTheAudioOffset)
{
    ASSERT_TRUE(test_support::DropCapSysTime());
    ASSERT_NO_FATAL_FAILURE(DecodeDcf77());
    UConfig.PrimaryTimeSource = CFG_TIME_SOURCE_SAMPLE_CLOCK;
    const double audioOffset = TIM_AudioTimeOffset.load();
    T_TimeSignalWindow window;
    T_TimeSignalView view;
    const double t = UTL_DateTimeToUnix(2025, 6, 1, 0, 0, 1);
    DCF77WIN_ToggleSetClock(&window);
    // Just after midnight by the program's clock, just before it by the decoded time: 3 s, not a day.
    DCF77WIN_Step(&window, &view, {t, t, true, t - 3.0}, 300);
    EXPECT_NEAR(TIM_AudioTimeOffset.load(), audioOffset - 3.0, 1e-6);
}

TEST_F(TimeSignalWindow, TheWindowComesBackWhereItWasClosed)
{
    UConfig.DCF77Form.Left = 150;
    UConfig.DCF77Form.Top = 100;
    form_ = std::make_unique<TDCF77Form>();
    form_->show();
    EXPECT_EQ(form_->geometry().topLeft(), QPoint(150, 100));
    form_->close();
    EXPECT_EQ(UConfig.DCF77Form.Left, 150);
    EXPECT_EQ(UConfig.DCF77Form.Top, 100);
}

TEST_F(TimeSignalWindow, ClosingStopsTheDecoder)
{
    form_ = std::make_unique<TDCF77Form>();
    form_->show();
    EXPECT_EQ(UConfig.DCF77Active, 1);
    form_->close();
    EXPECT_EQ(UConfig.DCF77Active, 0);
    form_->show();
    EXPECT_EQ(UConfig.DCF77Active, 1);
}

}  // namespace

}  // namespace time_signal_window_test
