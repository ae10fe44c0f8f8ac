// The primary time source as each of its users reads it: 0 the audio sampling clock, 1 the PC's
// system time (the factory default). The settings dialog's radio buttons, the tracking of the
// offset between the two clocks, the sound thread's time stamps and the time-signal window's
// clock setting all take one value for the same meaning.
#include <gtest/gtest.h>

#include <QApplication>
#include <QRadioButton>

#include <cstdio>
#include <memory>
#include <string>

#include "config/sound_thread_settings.h"
#include "config/quick_settings.h"
#include "config/ui/config_dialog.h"
#include "config/input_devices.h"
#include "config/machine_config.h"
#include "config/user_config.h"
#include "devices/input_source.h"
#include "dsp/time_base.h"
#include "engine/audio_settings.h"
#include "engine/input_sources.h"
#include "engine/sound_settings.h"
#include "engine/sound_thread.h"
#include "engine_test_support.h"
#include "references/references_signals.h"
#include "references/time_signal_decoder.h"
#include "references/time_signal_view.h"
#include "support/clock_capability.h"
#include "support/gui_application.h"
#include "util/date_time.h"
#include "util/error_history.h"

namespace primary_time_source_test {

namespace {

using engine_test::EngineTest;
using engine_test::TakeErrorHistory;

// A receiver that always delivers silence at 48000 S/s.
T_InputSource SilentSource()
{
    T_InputSource s{};
    s.Name = "Silent receiver";
    s.DeviceType = CFG_INPUT_SDR_IQ;
    s.Start = [](void*) { return true; };
    s.IsRunning = [](void*) { return true; };
    s.Read = [](void*, float* i, float* q, int n) {
        for (int k = 0; k < n; ++k) i[k] = q[k] = 0.0f;
        return n;
    };
    s.SampleRate = [](void*) { return 48000.0; };
    s.Frequency = [](void*) { return 0.0; };
    return s;
}

struct SourceCase {
    int32_t value;
    const char* checkedButton;  // in the settings dialog's system page
    bool tracked;               // the clock offset follows the samples
    bool samplesCountTime;      // the time stamps count on by samples, with the "deviates" check
    bool audioOffsetCorrected;  // setting the clock from a time signal corrects the audio offset
};

const SourceCase kCases[] = {
    {CFG_TIME_SOURCE_SAMPLE_CLOCK, "RBtn_ClockSourceAudio", true, true, true},
    {CFG_TIME_SOURCE_SYSTEM, "RBtn_ClockSourceRTC", false, false, false},
};

class PrimaryTimeSource : public EngineTest, public testing::WithParamInterface<SourceCase> {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        TakeErrorHistory();
        savedAudioOffset_ = TIM_AudioTimeOffset.load();
        savedCounterOffset_ = TIM_CounterOffset.load();
        savedAudioBase_ = TIM_AudioTimeBase.load();
        UConfig.PrimaryTimeSource = GetParam().value;
        // A fresh time base on the sound thread's clock, as a new run has: a base an earlier
        // test's thread set on another clock (the wall clock, where this fixture's clock is a
        // test clock) stands years away, and a loop that far off starts again from zero
        // instead of following.
        TIM_ResetTimeOffset(SOUND_Now() - SOUND_SecondsProcessed.load());
        TIM_OffsetIntegrator.store(0.0);
    }
    void TearDown() override
    {
        INPUTSRC_Unregister("Silent receiver");
        EngineTest::TearDown();
        TIM_AudioTimeOffset.store(savedAudioOffset_);
        TIM_CounterOffset.store(savedCounterOffset_);
        TIM_AudioTimeBase.store(savedAudioBase_);
        TIM_OffsetIntegrator.store(0.0);
    }
    double savedAudioOffset_ = 0.0;
    double savedCounterOffset_ = 0.0;
    double savedAudioBase_ = 0.0;
    T_InputSource source_ = SilentSource();
};

TEST(PrimaryTimeSourceDefaults, ANewInstallationAndThePresetsUseTheSystemTime)
{
    CFG_LoadDefaults();
    EXPECT_EQ(UConfig.PrimaryTimeSource, CFG_TIME_SOURCE_SYSTEM);
    EXPECT_EQ(CFG_TIME_SOURCE_SYSTEM, 1);
    EXPECT_EQ(CFG_TIME_SOURCE_SAMPLE_CLOCK, 0);
    for (uint32_t preset : {CFG_QS_QRSS_WITH_SR_CAL, CFG_QS_TWO_TONE_TEST}) {
        UConfig.PrimaryTimeSource = CFG_TIME_SOURCE_SAMPLE_CLOCK;
        CFG_ApplyQuickSettings(preset, 1200.0, 1700.0);
        EXPECT_EQ(UConfig.PrimaryTimeSource, CFG_TIME_SOURCE_SYSTEM) << preset;
    }
}

TEST_P(PrimaryTimeSource, EveryUserReadsTheSameMeaning)
{
    const SourceCase& c = GetParam();
    // The settings dialog.
    {
        auto dialog = std::make_unique<TConfigDlg>();
        dialog->show();
        QApplication::processEvents();
        auto* button = dialog->findChild<QRadioButton*>(c.checkedButton);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isChecked()) << c.value;
    }

    // The sound thread reading a receiver: the offset tracking and the time stamps.
    ASSERT_TRUE(INPUTSRC_Register(&source_));
    std::snprintf(MConfig.AudioInputDeviceOrDriver, 256, "%s", "SDR-IQ / SDR-14");
    SOUND_InputKind.store(SOUND_IO_ADC);
    SOUND_InputEnabled.store(1);
    SOUND_InputDeviceType.store(CFG_INPUT_SDR_IQ);
    SOUND_PublishSettings();
    FeedRing(0, NODE_L0, 0);
    SOUND_Thread = new TSoundThread(true);
    ASSERT_TRUE(SOUND_Thread->BeginExecute());
    ASSERT_TRUE(SOUND_Thread->RunPass());
    TIM_OffsetIntegrator.store(7.0);
    ASSERT_TRUE(SOUND_Thread->RunPass());
    EXPECT_EQ(TIM_OffsetIntegrator.load() != 0.0, c.tracked) << c.value << ": " << TIM_LastTimeDifference.load() << " s off the clock";
    // A running time 3 s ahead of the PC's clock.
    TakeErrorHistory();
    SOUND_Thread->RunningTime += 3.0L;
    SOUND_Thread->WorkingChunkInfo.ValidityFlags &= ~CHUNK_INFO_VALID_DATE;
    ASSERT_TRUE(SOUND_Thread->RunPass());
    int warnings = 0;
    for (const T_ErrorHistoryEntry& e : TakeErrorHistory()) {
        const std::string text = e.sz511Text;
        if (text.find("Audio-sample-based time (A) deviates from the 'system time' (B) !  A-B = ") != std::string::npos) {
            ++warnings;
        }
    }
    EXPECT_EQ(warnings, c.samplesCountTime ? 1 : 0) << c.value;

    // Setting the PC's clock from a decoded time signal (refused here, the correction comes first).
    ASSERT_TRUE(test_support::DropCapSysTime());
    references_test::DecodeDcf77Signal(UTL_DateTimeToUnix(2025, 1, 15, 10, 20, 23) + 0.4, 200.0);
    ASSERT_EQ(DCF77_ReadTime().decodeState, DCF77_DECODE_PLAUSIBLE);
    const double audioOffset = TIM_AudioTimeOffset.load();
    const double counterOffset = TIM_CounterOffset.load();
    T_TimeSignalWindow window;
    T_TimeSignalView view;
    const double t = UTL_DateTimeToUnix(2025, 6, 1, 12, 0, 0);
    DCF77WIN_ToggleSetClock(&window);
    DCF77WIN_Step(&window, &view, {t, t + 100.0, true, t}, 300);  // the program's clock 100 s ahead
    EXPECT_EQ(TIM_AudioTimeOffset.load() != audioOffset, c.audioOffsetCorrected) << c.value;
    EXPECT_EQ(TIM_CounterOffset.load() != counterOffset, !c.audioOffsetCorrected) << c.value;
}

INSTANTIATE_TEST_SUITE_P(BothSources, PrimaryTimeSource, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SourceCase>& info) {
                             return std::string(info.param.value == CFG_TIME_SOURCE_SAMPLE_CLOCK ? "SampleClock"
                                                                                                 : "SystemTime");
                         });

}  // namespace

}  // namespace primary_time_source_test
