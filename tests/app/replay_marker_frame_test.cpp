// The replay frame on the waterfall follows the spectrum player: while it plays, the frame
// spans the player's input band and its play time (three lines long), moving on as the play
// time moves; a range the user marked stays in front; once the player stops the frame goes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "app/replay_marker_frame.h"
#include "analysis/analyser_queries.h"
#include "app_test_support.h"
#include "config/user_config.h"
#include "display/display_layout.h"
#include "display/main_form_display.h"
#include "display/spectrum_buffer.h"
#include "display/spectrum_player.h"
#include "display/waterfall_state.h"
#include "dsp/analyser_fft.h"
#include "dsp/spectrum_record.h"

namespace replay_marker_frame_test {

namespace {

constexpr int32_t kFftLength = 1024;
constexpr double kRate = 8000.0;
constexpr double kStart = 1.7e9;
constexpr double kSeconds = 8.0;  // the played range

class ReplayMarkerFrame : public app_test::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        saved_ = std::make_unique<T_UConfig>(UConfig);
        MainFormDisplay.MarkerRange.Active = 0;
        form_.ReplayMarkerRange = T_MARKER_RANGE{};
        ASSERT_TRUE(buffer_.Init(16u << 20, nullptr, SPECTRUM_TYPE_COMPLEX, kFftLength / 2, 0, false));
        // Ten seconds of a 1 kHz tone as the analyser keeps it: complex spectra of Hann-windowed
        // blocks, half a block apart.
        std::vector<float> samples(static_cast<size_t>(10.0 * kRate));
        for (size_t i = 0; i < samples.size(); ++i) {
            samples[i] = 0.3f * static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i) / kRate));
        }
        Cfft fft(kFftLength, false, true, DSP_WINDOW_HANN, 1);
        std::vector<float> out(kFftLength);
        int line = 0;
        for (size_t start = 0; start + kFftLength <= samples.size(); start += kFftLength / 2, ++line) {
            fft.CalcSpectrum(samples.data() + start, 1, 0, 1.0f, out.data(), kFftLength / 2);
            T_SPECTRUM* s = NewSpectrum(SPECTRUM_TYPE_COMPLEX, 2, kFftLength / 2);
            std::copy(out.begin(), out.end(), SpectrumFloats(s));
            s->dblBinWidth_Hz = kRate / kFftLength;
            s->dblUnixTime = kStart + line * (kFftLength / 2) / kRate;
            buffer_.AppendSpectrum(s);
            DeleteSpectrum(&s);
        }
        SpectrumPlayer.SetSpectrumBuffer(&buffer_);
        SpectrumPlayer.SetOutputSampleRate(kRate);
        SpectrumPlayer.SetSpectrumLength(kFftLength);
        SpectrumPlayer.SetSpeed(1.0);
        SpectrumPlayer.SetEndMode(0);
        SpectrumPlayer.SetInputFrequencyRange(500.0, 1500.0);
        SpectrumPlayer.SetTimeRange(kStart, kStart + kSeconds);
    }
    void TearDown() override
    {
        SpectrumPlayer.FreeBuffers();
        buffer_.FreeAll();
        form_.ReplayMarkerRange = T_MARKER_RANGE{};
        MainFormDisplay.MarkerRange.Active = 0;
        UConfig = *saved_;
        AppTest::TearDown();
    }

    // One timer tick's synthesis and what the sound thread takes of it.
    void PlayOneTick()
    {
        SpectrumPlayer.ProcessSpectra();
        std::vector<float> chunk(512);
        for (int32_t left = SpectrumPlayer.GetBufferedSamples(); left > 0; left -= 512) {
            SpectrumPlayer.ReadAudio(512, 1, chunk.data(), nullptr, false);
        }
    }

    CSpectrumBuffer buffer_;
    std::unique_ptr<T_UConfig> saved_;
};

TEST_F(ReplayMarkerFrame, FollowsThePlayTimeAndGoesWhenThePlayerStops)
{
    ASSERT_TRUE(SpectrumPlayer.Start());
    ASSERT_EQ(SpectrumPlayer.GetState(), 1);
    const T_MARKER_RANGE& frame = form_.ReplayMarkerRange;
    std::vector<double> times;
    for (int tick = 0; tick < 200 && SpectrumPlayer.GetState() == 1; ++tick) {
        PlayOneTick();
        if (SpectrumPlayer.GetState() != 1) break;
        ShowReplayMarkerFrame(form_);
        EXPECT_EQ(frame.Active, 1);
        EXPECT_EQ(frame.Time1, SpectrumPlayer.GetPlayTime());
        EXPECT_DOUBLE_EQ(frame.Time2, frame.Time1 + 3.0 * SPECDISP_GetLineInterval(0));
        EXPECT_EQ(frame.Freq1, 500.0);
        EXPECT_EQ(frame.Freq2, 1500.0);
        if (times.empty() || times.back() != frame.Time1) times.push_back(frame.Time1);
    }
    // The frame moved on with the play time, forwards through the played range.
    ASSERT_GE(times.size(), 3u);
    for (size_t i = 1; i < times.size(); ++i) EXPECT_GT(times[i], times[i - 1]);
    EXPECT_GE(times.front(), kStart);
    EXPECT_LE(times.back(), kStart + kSeconds);
    SpectrumPlayer.Stop();
    ShowReplayMarkerFrame(form_);
    EXPECT_EQ(frame.Active, 0);
}

TEST_F(ReplayMarkerFrame, TheUsersOwnMarkStaysInFront)
{
    ASSERT_TRUE(SpectrumPlayer.Start());
    PlayOneTick();
    MainFormDisplay.MarkerRange.Active = 1;
    ShowReplayMarkerFrame(form_);
    EXPECT_EQ(form_.ReplayMarkerRange.Active, 0);
    EXPECT_EQ(form_.ReplayMarkerRange.Time1, 0.0);
}

}  // namespace

}  // namespace replay_marker_frame_test
