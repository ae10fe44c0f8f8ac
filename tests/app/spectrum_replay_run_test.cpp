// The spectrum replay function on the running main window, without a sound card: opened from
// the Components menu, its own Start replays the spectrum buffer (nothing marked on the
// waterfall) and the replay keeps to the clock, one second of buffered spectra per second.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>

#include "analysis/analyser.h"
#include "config/analyser_settings.h"
#include "config/recorder_settings.h"
#include "config/sample_rates.h"
#include "config/user_config.h"
#include "display/spectrum_history.h"
#include "display/spectrum_player.h"
#include "display/spectrum_replay.h"
#include "display/ui/spectrum_replay_window.h"
#include "dsp/spectrum_record.h"
#include "engine/sound_module.h"
#include "menu_test_support.h"
#include "support/alsa_config.h"
#include "window_test_support.h"

namespace spectrum_replay_run_test {

namespace {

using app_test::TelvoroWindow;
using app_test::WaitFor;

// ALSA's "default": a sound card that is not there, or the null device, which takes and gives
// samples as fast as they are asked for.
class ReplayRun : public TelvoroWindow, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        alsa_ = std::make_unique<test_support::ScopedAlsaConfig>(GetParam());
        TelvoroWindow::SetUp();
        StartWindow();
        // Only the test's spectra are in the buffer.
        ANALYSER_Get(0).SetPaused(true);
        UConfig.Analyser[0].Channel[0].NeedPhaseInfo = CFG_OUTPUT_COMPLEX;
        UConfig.Analyser[0].Channel[0].WindowFunc = CFG_WINDOW_HANN;
        UConfig.Display[0].AutoScrollSpeed = 1;
        UConfig.LoopMode = 0;
        UConfig.PlayerSpeed = 1.0;
        SpectrumBuffer.Clear();
        RewindPlayer();
    }
    void TearDown() override
    {
        SpectrumPlayer.Stop();
        CloseSpectrumReplayWindow();
        RewindPlayer();
        ANALYSER_Get(0).SetPaused(false);
        if (window_ != nullptr) CloseWindow();
        TelvoroWindow::TearDown();
        alsa_.reset();
    }
    std::unique_ptr<test_support::ScopedAlsaConfig> alsa_;
    // The player is the program's one and keeps its range and play position when stopped, so
    // that a Start resumes where a Stop left off. Another run (a repeat of this test, or another
    // test on the same buffer times) would resume there and reach the range's end within the
    // measurement: begin and leave it with no range and the play position before any spectrum.
    static void RewindPlayer()
    {
        SpectrumPlayer.SetTimeRange(0.0, 0.0);
        SpectrumPlayer.SetPlayPosition(0.0);
    }
    // Complex spectra of `bins` bins, `seconds` of them, each half an inverse FFT apart in time:
    // what the replay makes of one spectrum lasts that long at the output rate.
    double FillBuffer(int bins, double seconds)
    {
        const double rate = CFG_GetOutputSampleRate();
        const double step = (bins / 2.0) / rate;
        double t = 1.7e9;
        for (double played = 0.0; played < seconds; played += step, t += step) {
            T_SPECTRUM* spectrum = NewSpectrum(SPECTRUM_TYPE_COMPLEX, 2, bins);
            spectrum->iChannel = 0;
            spectrum->dblBinWidth_Hz = rate / bins;
            spectrum->dblUnixTime = t;
            float* values = SpectrumFloats(spectrum);
            for (int i = 0; i < 2 * bins; ++i) values[i] = (i / 2) % 50 == 10 ? 1.0f : 0.0f;
            SpectrumBuffer.AppendSpectrum(spectrum);
            DeleteSpectrum(&spectrum);
        }
        return step;
    }
};

TEST_P(ReplayRun, TheWindowsOwnStartReplaysTheBufferInRealTime)
{
    UConfig.Analyser[0].Channel[0].NrOfSamples = 4096;
    const double step = FillBuffer(4096, 30.0);
    app_test::OpenMenu(window_.get(), "MI_Components");
    window_->findChild<QAction*>("MI_SpectrumReplay")->trigger();
    QWidget* replay = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (replay = QApplication::activeWindow()) != nullptr && replay->findChild<QPushButton*>("Btn_Start") != nullptr; }, 10000));
    auto* start = replay->findChild<QPushButton*>("Btn_Start");
    ASSERT_TRUE(WaitFor([&] { return start->isEnabled(); }, 20000)) << "the sound thread does not run";
    QTest::mouseClick(start, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([] { return SpectrumPlayer.GetState() == 1 && SpectrumPlayer.GetPlayTime() > 0.0; }, 10000));
    // Nothing marked: the whole buffer, from its first spectrum on.
    EXPECT_EQ(SpectrumPlayer.GetStartTime(), 1.7e9);
    EXPECT_GT(SpectrumPlayer.GetEndTime(), 1.7e9 + 30.0 - 2 * step);
    EXPECT_LT(SpectrumPlayer.GetPlayTime(), 1.7e9 + 5.0);

    // After a second to settle, the play time moves on with the clock.
    QTest::qWait(1000);
    const double from = SpectrumPlayer.GetPlayTime();
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(4000);
    const double played = SpectrumPlayer.GetPlayTime() - from;
    const double elapsed = clock.elapsed() / 1000.0;
    ASSERT_EQ(SpectrumPlayer.GetState(), 1);
    EXPECT_GT(played, 0.5 * elapsed);
    EXPECT_LT(played, 1.5 * elapsed) << played << " s of spectra replayed in " << elapsed << " s";
}

INSTANTIATE_TEST_SUITE_P(WithoutASoundCard, ReplayRun,
                         ::testing::Values(test_support::kAlsaDefaultMissing, test_support::kAlsaDefaultNull),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.index == 0 ? "NoCard" : "NullDevice");
                         });

}  // namespace

}  // namespace spectrum_replay_run_test
