// A tone kept in the spectrum buffer, replayed: the analyser's complex spectra of a 1 kHz tone go
// into a spectrum buffer, the replay is started from the settings as the menu starts it, and
// the real sound thread plays it through the processing chain onto a sound card (an ALSA file
// PCM kept at real time by the tests' own plug-in). What the card was given must be the tone.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "config/sound_thread_settings.h"
#include "config/user_config.h"
#include "analysis/spectra_from_analyser.h"
#include "display/spectrum_buffer.h"
#include "display/spectrum_player.h"
#include "dsp/analyser_fft.h"
#include "engine/audio_settings.h"
#include "engine/circuit_switching.h"
#include "engine/spectrum_player_link.h"
#include "engine/sound_thread.h"
#include "engine/tap_points.h"
#include "engine_test_support.h"
#include "support/alsa_config.h"
#include "support/test_support.h"

namespace spectrum_replay_output_test {

namespace {

constexpr int kRate = 48000;
constexpr int kFftLength = 4096;
constexpr double kTone = 1000.0;
constexpr double kSeconds = 4.0;
constexpr double kStart = 1.7e9;
constexpr double kAnalyserBinWidth = static_cast<double>(kRate) / kFftLength;

class ReplayOnSoundCard : public engine_test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        SOUND_SetClock(nullptr);  // the paced card keeps the wall clock's time
        UConfig.BitsPerSample = 16;
        UConfig.DAC_Channels = 1;
        UConfig.DAC_Switches = CFG_DAC_LEFT_FROM_LEFT_CHAIN;
        UConfig.UseDifferentOutputSR = 0;
        UConfig.ResampleToNominalOutputSR = 0;
        UConfig.ChainBothChannels = 0;
        UConfig.StartDigitalFilter = 0;
        UConfig.DigitalFilterBypass = 3;
        UConfig.SrCalEnabled = 0;
        UConfig.FoCalEnabled = 0;
        UConfig.TestPulseOutput = 0;
        UConfig.ProdDACactive = 0;
        UConfig.ConsADCactive = 0;
        UConfig.AudioViaIPOptions = 0;
        UConfig.SendAudioViaCopydata = 0;
        UConfig.StartSoundInput = 0;
        UConfig.StartSoundOutput = 0;
        for (double& g : UConfig.Gain) g = 1.0;
        MConfig.PTTPilotFreq = 0;
        std::snprintf(MConfig.AudioInputDeviceOrDriver, 256, "%s", "None (off)");
        // The replay as the [SpectrumPlayer] settings ask for it: the whole band, unshifted,
        // once, at its own speed and level.
        UConfig.PlayerOptions = 0;
        UConfig.LoopMode = 0;
        UConfig.Gain_dB = 0.0;
        UConfig.PlayerSpeed = 1.0;
        UConfig.FinMin = 0.0;
        UConfig.FinMax = kRate / 2.0;
        UConfig.FoutMin = 0.0;
        ASSERT_TRUE(buffer_.Init(64u << 20, nullptr, SPECTRUM_TYPE_COMPLEX, kFftLength / 2, 0, false));
        SPECDISP_RegisterSpectrumPlayer();  // as the program's start registers it
    }
    void TearDown() override
    {
        if (SOUND_Thread != nullptr) SOUND_TerminateAndDeleteThread();
        SpectrumPlayer.FreeBuffers();
        if (SoundDev != nullptr) SoundDev->OutClose();
        EngineTest::TearDown();
        SOUND_RegisterSpectrumPlayer(nullptr);
    }

    // The analyser's lines of the tone: Hann-windowed complex spectra, half a block apart,
    // made into records as the analysis makes them and appended to the buffer.
    void BufferTone()
    {
        std::vector<float> tone(static_cast<size_t>(kSeconds * kRate));
        for (size_t i = 0; i < tone.size(); ++i) {
            tone[i] = 0.3f * static_cast<float>(std::sin(2.0 * M_PI * kTone * static_cast<double>(i) / kRate));
        }
        Cfft fft(kFftLength, false, true, DSP_WINDOW_HANN, 1);
        ASSERT_TRUE(fft.IsValid());
        std::vector<float> pairs(kFftLength);
        T_SPECTRUM* record = NewDefaultSpectrum();
        for (size_t first = 0; first + kFftLength <= tone.size(); first += kFftLength / 2) {
            ASSERT_TRUE(fft.CalcSpectrum(tone.data() + first, 1, 0, 1.0f, pairs.data(), kFftLength / 2));
            const T_ChunkInfo chunk = engine_test::Chunk(kFftLength, kRate, kStart + static_cast<double>(first) / kRate);
            ASSERT_TRUE(MakeSpectrumFromFft(&record, SPECSRC_COMPLEX_PAIRS, DSP_WINDOW_HANN, 0, pairs.data(), nullptr,
                                            kFftLength, kRate, 0.0, kFftLength, 0.0, 0, 0, nullptr, &chunk));
            ASSERT_EQ(record->iDataType, SPECTRUM_TYPE_COMPLEX);
            ASSERT_EQ(record->iNrOfBins, kFftLength / 2);
            buffer_.AppendSpectrum(record);
            lastLineTime_ = record->dblUnixTime;
        }
        DeleteSpectrum(&record);
    }

    // The main window's share while the sound thread plays: its timer serves the sound module
    // (which runs the player's synthesis) until the player has reached the range's end and
    // stopped.
    bool ServeUntilPlayed()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            SOUND_Housekeeping();
            if (SpectrumPlayer.GetState() == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    void Replay(bool outputRunning, std::vector<float>* samples);

    CSpectrumBuffer buffer_;
    double lastLineTime_ = 0.0;
    test_support::TempDir dir_;
};

// The frequency of the strongest bin of a Hann-windowed block (bins of rate / block Hz).
double DominantFrequency(const float* samples, int block)
{
    Cfft fft(block, false, false, DSP_WINDOW_HANN, 1);
    std::vector<float> magnitudes(static_cast<size_t>(block / 2));
    if (!fft.CalcSpectrum(samples, 1, 0, 1.0f, magnitudes.data(), block / 2)) return -1.0;
    const auto peak = std::max_element(magnitudes.begin() + 1, magnitudes.end()) - magnitudes.begin();
    return static_cast<double>(peak) * kRate / block;
}

// What the card was given: a replay of the buffered tone from its first line to its last. With
// outputRunning the sound output runs already (the card opened by the main timer's service, the
// thread writing to it at the card's pace) when the replay window's Start is pressed. Without it
// the output is off, the start switches it on, and the sound thread begins on the freshly opened
// card, whose buffer takes chunks as fast as they come until it is full.
void ReplayOnSoundCard::Replay(bool outputRunning, std::vector<float>* samples)
{
    ASSERT_NO_FATAL_FAILURE(BufferTone());
    const std::string played = dir_.file("played.raw");
    test_support::ScopedAlsaConfig alsa(test_support::AlsaTestPluginPcm("telvoro_paced", "rate 48000") +
                                        test_support::AlsaFilePcm("telvoro_replay", "", played, "\"telvoro_paced\""));
    std::snprintf(MConfig.AudioOutputDeviceOrDriver, 256, "%s", "telvoro_replay");

    UConfig.StartSoundOutput = outputRunning ? 1 : 0;
    SOUND_SetInputOutputEnabled(false, outputRunning);
    SOUND_CircuitRequest.store(1);
    SOUND_UpdateAudioSettingsRequest.store(1);
    SOUND_RequestInitAudioDevices();
    SOUND_Housekeeping();
    if (outputRunning) {
        ASSERT_EQ(SOUND_OutputKind.load(), SOUND_IO_DAC);
        ASSERT_TRUE(SoundDev->IsOutputOpen()) << SoundDev->OutputErrorText;
        ASSERT_EQ(SoundDev->GetOutputSampleRate(), kRate);
    }
    if (outputRunning) {
        SOUND_Thread = new TSoundThread(true);
        SOUND_Thread->Resume();
        ASSERT_TRUE(engine_test::Eventually(
            [] { return SOUND_PublishedComponentStates[SOUND_PUB_LOOP_COUNTER].load() >= 10; }));
    }

    // The player gets the buffer and its line length and the replay is started from the settings.
    SpectrumPlayer.SetSpectrumBuffer(&buffer_);
    SpectrumPlayer.SetSpectrumLength(kFftLength);
    SpectrumPlayer.SetTimeRange(kStart, lastLineTime_);  // from the first line to the last
    ASSERT_EQ(SOUND_StartSpectrumReplay(), 1) << SpectrumPlayer.GetStatusText();
    if (!outputRunning) {
        SOUND_Housekeeping();
        ASSERT_TRUE(SoundDev->IsOutputOpen()) << SoundDev->OutputErrorText;
        SOUND_Thread = new TSoundThread(true);
        SOUND_Thread->Resume();
    }
    ASSERT_TRUE(ServeUntilPlayed()) << "the replay did not end; state " << SpectrumPlayer.GetState();
    ASSERT_TRUE(SoundDev->IsOutputOpen()) << SoundDev->OutputErrorText;
    // A chunk more, so the last of the tone has left the chain before the card closes.
    const int32_t chunks = SOUND_Thread->ChunksWritten.load();
    ASSERT_TRUE(engine_test::Eventually([&] { return SOUND_Thread->ChunksWritten.load() >= chunks + 2; }));
    ASSERT_TRUE(SOUND_TerminateAndDeleteThread());
    SoundDev->OutClose();
    EXPECT_STREQ(SpectrumPlayer.GetStatusText(), "");
    *samples = engine_test::ReadSixteenBitMono(played);
}

// The card's recording is the tone: as long as the lines, without gaps, at its frequency and at
// the level it was analysed at.
void ExpectTheTone(const std::vector<float>& samples)
{
    ASSERT_GT(samples.size(), static_cast<size_t>(kSeconds * kRate) - 32768);
    // Where the tone is: from the first to the last sample above -40 dBFS.
    auto loud = [](float v) { return std::fabs(v) > 0.01f; };
    const auto first = std::find_if(samples.begin(), samples.end(), loud);
    ASSERT_NE(first, samples.end()) << "the card was given silence";
    const auto last = std::find_if(samples.rbegin(), samples.rend(), loud).base();
    const double toneSeconds = static_cast<double>(last - first) / kRate;
    // Everything synthesised is played before the player stops: the sound lasts as long as the
    // lines do, give or take the half blocks at either end that fade in and out.
    EXPECT_GT(toneSeconds, kSeconds - 2.0 * kFftLength / kRate);
    EXPECT_LT(toneSeconds, kSeconds + 0.1);

    // The sound is there all along (a lagging main thread may leave a short gap, never a long
    // one), and every stretch of a third of a second is the tone, below full scale.
    int pieces = 0, loudPieces = 0, quietRun = 0, longestQuietRun = 0;
    for (auto at = first; last - at >= 2048; at += 2048, ++pieces) {
        const bool sounds = std::any_of(at, at + 2048, loud);
        loudPieces += sounds ? 1 : 0;
        quietRun = sounds ? 0 : quietRun + 1;
        longestQuietRun = std::max(longestQuietRun, quietRun);
    }
    EXPECT_GE(loudPieces, pieces * 9 / 10) << loudPieces << " of " << pieces;
    EXPECT_LT(longestQuietRun * 2048.0 / kRate, 0.2) << "a gap of " << longestQuietRun << " pieces of 2048";
    constexpr int kBlock = 16384;
    int blocks = 0;
    for (auto at = first + kFftLength; last - at >= kBlock + kFftLength; at += kBlock) {
        double energy = 0.0;
        float peak = 0.0f;
        for (int i = 0; i < kBlock; ++i) {
            energy += static_cast<double>(at[i]) * at[i];
            peak = std::max(peak, std::fabs(at[i]));
        }
        ++blocks;
        EXPECT_LT(peak, 0.99f) << "clipped at " << (at - samples.begin());
        // At 0 dB the tone comes back at the level it was analysed at (0.3 of full scale).
        EXPECT_NEAR(std::sqrt(energy / kBlock), 0.3 / std::sqrt(2.0), 0.03) << "at " << (at - samples.begin());
        EXPECT_NEAR(DominantFrequency(&*at, kBlock), kTone, kAnalyserBinWidth) << "at " << (at - samples.begin());
    }
    EXPECT_GE(blocks, 9);
}

TEST_F(ReplayOnSoundCard, BufferedTonePlaysAtItsFrequency)
{
    std::vector<float> samples;
    ASSERT_NO_FATAL_FAILURE(Replay(true, &samples));
    ExpectTheTone(samples);
}

TEST_F(ReplayOnSoundCard, StartingWithTheOutputOffPlaysTheToneWithoutAGap)
{
    std::vector<float> samples;
    ASSERT_NO_FATAL_FAILURE(Replay(false, &samples));
    ExpectTheTone(samples);
}

}  // namespace

}  // namespace spectrum_replay_output_test
