// The spectrum player on a real spectrum buffer: speeds, the read-out's fill level, end
// modes, spectra of the wrong type, and a sox-made two-tone file replayed through the
// synthesis and measured by sox again. Also a reader thread at chunk rate against synthesis,
// ring resizes and the release of the buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "display/spectrum_buffer.h"
#include "display/spectrum_player.h"
#include "dsp/analyser_fft.h"
#include "support/test_support.h"

namespace spectrum_player_test {

namespace {

using test_support::TempDir;

constexpr int32_t kFftLength = 4096;
constexpr double kRate = 11025.0;

// Complex spectra of Hann-windowed blocks, half a block apart, as the analyser makes them.
void AppendSpectraOf(CSpectrumBuffer& buffer, const std::vector<float>& samples, double t0, int channels = 1)
{
    Cfft fft(kFftLength, false, true, DSP_WINDOW_HANN, 1);
    std::vector<float> out(kFftLength);
    int32_t line = 0;
    for (size_t start = 0; start + kFftLength <= samples.size(); start += kFftLength / 2, ++line) {
        fft.CalcSpectrum(samples.data() + start, 1, 0, 1.0f, out.data(), kFftLength / 2);
        for (int c = 0; c < channels; ++c) {
            T_SPECTRUM* s = NewSpectrum(SPECTRUM_TYPE_COMPLEX, 2, kFftLength / 2);
            std::copy(out.begin(), out.end(), SpectrumFloats(s));
            s->dblBinWidth_Hz = kRate / kFftLength;
            s->dblUnixTime = t0 + line * (kFftLength / 2) / kRate;
            s->iChannel = c;
            buffer.AppendSpectrum(s);
            DeleteSpectrum(&s);
        }
    }
}

std::vector<float> Tones(std::initializer_list<double> frequencies, double seconds)
{
    std::vector<float> x(static_cast<size_t>(seconds * kRate));
    for (size_t i = 0; i < x.size(); ++i) {
        for (double f : frequencies) x[i] += 0.3f * static_cast<float>(std::sin(2 * M_PI * f * i / kRate));
    }
    return x;
}

struct PlayerFixture : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(buffer.Init(64u << 20, nullptr, SPECTRUM_TYPE_COMPLEX, kFftLength / 2, 0, false));
        player.SetSpectrumBuffer(&buffer);
        player.SetOutputSampleRate(kRate);
        player.SetSpectrumLength(kFftLength);
        player.SetSpeed(1.0);
    }
    void TearDown() override { player.FreeBuffers(); }

    // Runs synthesis and read-out in turns until the player stops (or the limit), as the main
    // timer and the sound thread would; the samples read.
    std::vector<float> PlayAll(size_t limit = 200000)
    {
        std::vector<float> out, chunk(512);
        for (int tick = 0; tick < 4000 && out.size() < limit; ++tick) {
            player.ProcessSpectra();
            const int32_t frames = player.GetBufferedSamples();
            for (int32_t done = 0; done < frames; done += 512) {
                player.ReadAudio(512, 1, chunk.data(), nullptr, false);
                out.insert(out.end(), chunk.begin(), chunk.begin() + std::min(512, frames - done));
            }
            if (player.GetState() == 0) break;  // a stopped player delivers nothing more
        }
        return out;
    }

    CSpectrumBuffer buffer;
    CSpectrumPlayer player;
};

TEST(SpectrumPlayerSpeed, PicksTheInverseFftLength)
{
    struct Case {
        int32_t bins;
        double speed;
        int32_t fftLength;
    } cases[] = {{16384, 1.0, 16384}, {16384, 2.0, 8192}, {16384, 0.5, 32768}, {10000, 1.0, 16384},
                 {16384, 0.0, 16384}, {16384, -3.0, 16384}, {16384, 1e-6, 524288}, {3, 1.0, 4}};
    for (const Case& c : cases) {
        CSpectrumPlayer p;
        p.SetSpectrumLength(c.bins);
        p.SetSpeed(c.speed);
        EXPECT_EQ(p.GetFftLength(), c.fftLength) << c.bins << " " << c.speed;
    }
    CSpectrumPlayer p;
    p.SetSpectrumLength(16384);
    p.SetSpeed(2.0);
    p.SetSpectrumLength(8192);  // keeps the speed
    EXPECT_EQ(p.GetFftLength(), 4096);
    EXPECT_DOUBLE_EQ(p.GetSpeed(), 2.0);
    p.SetGain_dB(-6.0);
    EXPECT_NEAR(p.GetGain_dB(), -6.0, 1e-9);
}

TEST_F(PlayerFixture, RealSpectraSetTheStatusTextAndPlayNothing)
{
    for (int i = 0; i < 5; ++i) {
        T_SPECTRUM* s = NewSpectrum(SPECTRUM_TYPE_REAL, 1, kFftLength / 2);
        s->dblUnixTime = 1000.0 + i;
        buffer.AppendSpectrum(s);
        DeleteSpectrum(&s);
    }
    player.SetTimeRange(1000.0, 1004.0);
    ASSERT_TRUE(player.Start());
    player.ProcessSpectra();
    EXPECT_STREQ(player.GetStatusText(), "Wrong spectrum type in buffer : 1");
    EXPECT_EQ(player.GetBufferedSamples(), 0);
    player.ClearStatusText();
    EXPECT_STREQ(player.GetStatusText(), "");
}

// Lines from before the analyser gave complex output, then a tone analysed after the replay's
// adjustment: a range that begins among the old lines plays the tone.
TEST_F(PlayerFixture, LinesBeforeTheAdjustmentAreSkippedAndTheLaterOnesPlay)
{
    for (int i = 0; i < 5; ++i) {
        T_SPECTRUM* s = NewSpectrum(SPECTRUM_TYPE_REAL, 1, kFftLength / 2);
        s->dblUnixTime = 1000.0 + i * 0.1;
        buffer.AppendSpectrum(s);
        DeleteSpectrum(&s);
    }
    AppendSpectraOf(buffer, Tones({1000.0}, 2.0), 1001.0);
    player.SetTimeRange(1000.0, 1003.0);
    ASSERT_TRUE(player.Start());
    const std::vector<float> out = PlayAll(kRate);
    EXPECT_STREQ(player.GetStatusText(), "");
    ASSERT_GT(out.size(), static_cast<size_t>(kRate / 2));
    double energy = 0.0;
    for (float v : out) energy += static_cast<double>(v) * v;
    EXPECT_GT(energy / static_cast<double>(out.size()), 0.001);  // the tone, not silence
}

TEST_F(PlayerFixture, ReadOutDeliversOnlyBufferedFramesAndSilenceForTheRest)
{
    AppendSpectraOf(buffer, Tones({1000.0}, 1.0), 2000.0);
    player.SetTimeRange(2000.0, 2001.0);
    ASSERT_TRUE(player.Start());
    player.ProcessSpectra();
    const int32_t buffered = player.GetBufferedSamples();
    ASSERT_GT(buffered, 0);
    ASSERT_LT(buffered, 16384);
    std::vector<float> out(20000, 7.0f);
    player.ReadAudio(20000, 1, out.data(), nullptr, false);
    EXPECT_EQ(player.GetBufferedSamples(), 0);
    for (size_t i = static_cast<size_t>(buffered); i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << i;
    // Added: what was there stays where nothing is buffered.
    std::vector<float> more(100, 7.0f);
    player.ReadAudio(100, 1, more.data(), nullptr, true);
    EXPECT_EQ(more[99], 7.0f);
}

TEST_F(PlayerFixture, BufferedSecondsCountFramesOfTwoChannels)
{
    AppendSpectraOf(buffer, Tones({700.0}, 1.0), 3000.0, 2);
    ASSERT_EQ(buffer.GetNumberOfChannels(), 2);
    player.SetOutputSampleRate(8192.0);
    player.SetTimeRange(3000.0, 3001.0);
    ASSERT_TRUE(player.Start());
    player.ProcessSpectra();
    // Each frame adds half an inverse FFT per channel.
    const int32_t frames = player.GetBufferedSamples() / (2 * kFftLength / 2);
    ASSERT_GE(frames, 1);
    EXPECT_EQ(player.GetBufferedSamples(), frames * kFftLength);
    EXPECT_DOUBLE_EQ(player.GetBufferedSeconds(), frames * (kFftLength / 2) / 8192.0);
}

TEST_F(PlayerFixture, EndModesStopLoopOrFollowTheBuffer)
{
    AppendSpectraOf(buffer, Tones({1000.0}, 2.0), 5000.0);  // lines up to about 5001.6
    // 0: once, then stop.
    player.SetTimeRange(5000.0, 5000.5);
    player.SetEndMode(0);
    ASSERT_TRUE(player.Start());
    PlayAll();
    EXPECT_EQ(player.GetState(), 0);
    EXPECT_GT(player.GetPlayTime(), 5000.5);
    EXPECT_LT(player.GetPlayTime(), 5000.8);

    // 1: back to the start instead.
    player.SetEndMode(1);
    player.SetPlayPosition(5000.0);
    ASSERT_TRUE(player.Start());
    bool wrapped = false;
    double previous = 0.0;
    for (int tick = 0; tick < 200 && !wrapped; ++tick) {
        player.ProcessSpectra();
        std::vector<float> sink(20000);
        player.ReadAudio(20000, 1, sink.data(), nullptr, false);
        wrapped = player.GetPlayTime() < previous;
        previous = player.GetPlayTime();
    }
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(player.GetState(), 1);
    player.Stop();

    // 2: the end moves along until the newest spectrum has been played.
    player.SetEndMode(2);
    player.SetTimeRange(5000.0, 5000.5);
    player.SetPlayPosition(5000.0);
    ASSERT_TRUE(player.Start());
    PlayAll();
    EXPECT_EQ(player.GetState(), 0);
    EXPECT_GT(player.GetEndTime(), 5001.4);
}

// A range played once is heard to its end: what was synthesised ahead when the end came is
// still given out (with the fading half of the last frame), and only then does the player stop.
TEST_F(PlayerFixture, ARangePlayedOnceIsHeardToItsEnd)
{
    AppendSpectraOf(buffer, Tones({1000.0}, 2.0), 5000.0);  // a line every 2048 samples
    player.SetTimeRange(5000.0, 5001.0);                   // lines 0..5; line 6 lies past the end
    player.SetEndMode(0);
    ASSERT_TRUE(player.Start());
    std::vector<float> out, chunk(512);
    for (int tick = 0; tick < 400 && player.GetState() == 1; ++tick) {
        player.ProcessSpectra();
        // While the rest plays out the play time shown stays inside the range.
        if (player.GetState() == 1) {
            EXPECT_LE(player.GetPlayTime(), 5001.0);
        }
        for (int32_t frames = player.GetBufferedSamples(); frames > 0; frames -= 512) {
            const int n = std::min(512, frames);
            player.ReadAudio(n, 1, chunk.data(), nullptr, false);
            out.insert(out.end(), chunk.begin(), chunk.begin() + n);
        }
    }
    EXPECT_EQ(player.GetState(), 0);
    EXPECT_GT(player.GetPlayTime(), 5001.0);  // stopped on the line past the end
    // Seven frames of 2048 new samples each (the last one fetched past the end) and the half
    // frame that fades out.
    ASSERT_EQ(out.size(), 8u * kFftLength / 2);
    const auto loud = [](float v) { return std::fabs(v) > 0.01f; };
    const auto last = std::find_if(out.rbegin(), out.rend(), loud).base() - out.begin();
    EXPECT_GT(last, 7 * kFftLength / 2);
    // The reader has taken it all: a new start begins afresh.
    EXPECT_EQ(player.GetBufferedSamples(), 0);
}

// Without a reader the range's end stops the player all the same, two seconds of timer ticks on.
TEST_F(PlayerFixture, ARangePlayedOnceStopsWithoutAReader)
{
    AppendSpectraOf(buffer, Tones({1000.0}, 2.0), 5000.0);
    player.SetTimeRange(5000.0, 5000.5);
    player.SetEndMode(0);
    ASSERT_TRUE(player.Start());
    int ticks = 0;
    for (; ticks < 1000 && player.GetState() == 1; ++ticks) player.ProcessSpectra();
    EXPECT_EQ(player.GetState(), 0);
    EXPECT_LT(ticks, 300);
}

// Half-overlapped Hann spectra of a steady tone add up to the tone again: between the first
// and the last frame the replay is a clean sine, sample by sample, across the ring's wraps; with
// two channels both sides carry it alike.
TEST(SpectrumPlayerSynthesis, ASteadyToneReplaysWithoutSeams)
{
    for (int channels : {1, 2}) {
        CSpectrumBuffer buffer;
        ASSERT_TRUE(buffer.Init(64u << 20, nullptr, SPECTRUM_TYPE_COMPLEX, kFftLength / 2, 0, false));
        AppendSpectraOf(buffer, Tones({1000.0}, 4.0), 8000.0, channels);
        CSpectrumPlayer player;
        player.SetSpectrumBuffer(&buffer);
        player.SetOutputSampleRate(kRate);
        player.SetSpectrumLength(kFftLength);
        player.SetSpeed(1.0);
        player.SetTimeRange(8000.0, 8003.5);
        ASSERT_TRUE(player.Start());
        std::vector<float> left, right, l(512), r(512);
        // Read as the sound thread does, while the player plays (the end of the range stops it).
        for (int tick = 0; tick < 4000 && player.GetState() == 1; ++tick) {
            player.ProcessSpectra();
            for (int32_t frames = player.GetState() == 1 ? player.GetBufferedSamples() / channels : 0; frames > 0;
                 frames -= 512) {
                const int n = std::min(512, frames);
                player.ReadAudio(n, channels, l.data(), r.data(), false);
                left.insert(left.end(), l.begin(), l.begin() + n);
                right.insert(right.end(), r.begin(), r.begin() + n);
            }
        }
        // More than the ring holds (32,768 samples at most here): it wrapped.
        ASSERT_GT(left.size() * static_cast<size_t>(channels), 32768u) << channels;
        float peak = 0.0f;
        for (float v : left) peak = std::max(peak, std::fabs(v));
        ASSERT_GT(peak, 0.0f);
        // At 0 dB the tone comes back at the level it was analysed at, in the chain's units.
        EXPECT_NEAR(peak, 0.3f, 0.01f) << channels;
        // A sine obeys x[n] = 2 cos(w) x[n-1] - x[n-2]; a seam or a slipped sample does not.
        const double c = 2.0 * std::cos(2.0 * M_PI * 1000.0 / kRate);
        double worst = 0.0;
        for (size_t n = kFftLength; n + kFftLength < left.size(); ++n) {
            worst = std::max(worst, std::fabs(left[n] - c * left[n - 1] + left[n - 2]));
        }
        EXPECT_LT(worst, 1e-2 * peak) << channels;
        if (channels == 2) {
            EXPECT_EQ(left, right);
        }
        player.FreeBuffers();
    }
}

// --- The replay measured by sox ---

class SoxReplay : public PlayerFixture {
protected:
    void SetUp() override
    {
        PlayerFixture::SetUp();
        if (std::system("sox --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "sox is missing";
        const std::string a = dir.file("a.wav"), b = dir.file("b.wav"), raw = dir.file("ab.f32");
        const std::string make = "sox -n -r 11025 " + a + " synth 3 sine 1000 vol 0.3 && sox -n -r 11025 " + b +
                                 " synth 3 sine 500 vol 0.3 && sox -m " + a + " " + b +
                                 " -t f32 -c 1 " + raw;
        ASSERT_EQ(std::system(make.c_str()), 0);
        std::ifstream in(raw, std::ios::binary);
        std::vector<float> samples;
        for (float v; in.read(reinterpret_cast<char*>(&v), sizeof v);) samples.push_back(v);
        ASSERT_GT(samples.size(), 30000u);
        AppendSpectraOf(buffer, samples, 7000.0);
        player.SetTimeRange(7000.0, 7002.5);
    }

    // The replay as a wave file, normalised; sox's rough frequency of it.
    double RoughFrequency(const std::vector<float>& replay)
    {
        float peak = 1e-9f;
        for (float v : replay) peak = std::max(peak, std::fabs(v));
        const std::string raw = dir.file("replay.f32"), wav = dir.file("replay.wav");
        {
            std::ofstream out(raw, std::ios::binary);
            for (float v : replay) {
                const float x = 0.5f * v / peak;
                out.write(reinterpret_cast<const char*>(&x), sizeof x);
            }
        }
        const std::string convert = "sox -t f32 -r 11025 -c 1 " + raw + " " + wav;
        if (std::system(convert.c_str()) != 0) return -1.0;
        const std::string stat = "sox " + wav + " -n stat 2>&1";
        FILE* pipe = popen(stat.c_str(), "r");
        if (pipe == nullptr) return -1.0;
        char line[256];
        double frequency = -1.0;
        while (std::fgets(line, sizeof line, pipe) != nullptr) {
            std::sscanf(line, "Rough frequency: %lf", &frequency);
        }
        pclose(pipe);
        return frequency;
    }

    TempDir dir;
};

TEST_F(SoxReplay, BandLimitAndShiftChooseTheToneHeard)
{
    player.SetFreqLimit(true);
    player.SetInputFrequencyRange(1000.0, 2000.0);
    ASSERT_TRUE(player.Start());
    const std::vector<float> upper = PlayAll();
    ASSERT_GT(upper.size(), 20000u);
    EXPECT_NEAR(RoughFrequency(upper), 1000.0, 60.0);

    player.SetPlayPosition(7000.0);
    player.SetFreqShift(true);
    player.SetOutputBaseFrequency(500.0);
    player.SetInputFrequencyRange(950.0, 1500.0);
    ASSERT_TRUE(player.Start());
    EXPECT_NEAR(RoughFrequency(PlayAll()), 550.0, 60.0);

    player.SetPlayPosition(7000.0);
    player.SetFreqShift(false);
    player.SetInputFrequencyRange(300.0, 700.0);
    ASSERT_TRUE(player.Start());
    EXPECT_NEAR(RoughFrequency(PlayAll()), 500.0, 60.0);
}

TEST_F(SoxReplay, SpeedChangesTheLengthOfTheReplay)
{
    std::vector<size_t> lengths;
    for (double speed : {0.5, 1.0, 2.0}) {
        player.SetSpeed(speed);
        player.SetPlayPosition(7000.0);
        ASSERT_TRUE(player.Start());
        lengths.push_back(PlayAll(1000000).size());
    }
    EXPECT_NEAR(static_cast<double>(lengths[0]) / lengths[1], 2.0, 0.25);  // whole frames: one more or less
    EXPECT_NEAR(static_cast<double>(lengths[1]) / lengths[2], 2.0, 0.25);
}

// --- Threads ---

TEST_F(PlayerFixture, ReaderThreadSurvivesSynthesisResizesAndRelease)
{
    AppendSpectraOf(buffer, Tones({1000.0}, 3.0), 9000.0);
    player.SetEndMode(1);
    player.SetTimeRange(9000.0, 9002.0);
    ASSERT_TRUE(player.Start());
    std::atomic<bool> stop{false};
    std::thread reader([this, &stop] {
        std::vector<float> left(256), right(256);
        while (!stop.load()) {
            if (player.GetState() == 1) player.ReadAudio(256, 2, left.data(), right.data(), false);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (int round = 0; round < 30; ++round) {
        for (int tick = 0; tick < 5; ++tick) {
            player.ProcessSpectra();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A different length needs another ring; a release takes everything away.
        player.SetSpeed(round % 3 == 0 ? 0.5 : 1.0);
        if (round % 7 == 6) {
            player.FreeBuffers();
            player.SetSpectrumBuffer(&buffer);
        }
        player.Stop();
        ASSERT_TRUE(player.Start());
    }
    stop.store(true);
    reader.join();
}

}  // namespace

}  // namespace spectrum_player_test
