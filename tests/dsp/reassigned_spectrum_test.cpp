// The reassigned spectrum: bin counts and header of real and complex input, a tone between
// bins reassigned to its frequency, clicks reassigned to their time in the block, the reuse of
// the result record, the delayed tag and the failures.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "dsp/analyser_fft.h"
#include "dsp/reassigned_spectrum.h"
#include "util/memory.h"

namespace reassigned_spectrum_test {

namespace {

constexpr double kRate = 8000.0;
constexpr int kN = 1024;

T_ChunkInfo Chunk(double rate = kRate)
{
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    ci.PrecSamplingRate = rate;
    ci.SampleValueRange = 32768.0;
    ci.UnixTime = 1.7e9L;
    ci.GpsLatitude = 52.5;
    ci.GpsLongitude = 13.4;
    ci.GpsHeightASL = 40.0;
    ci.GpsSpeedKmh = 3.0;
    return ci;
}

std::vector<float> Tone(double frequency, double amplitude, int n = kN)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) x[i] = static_cast<float>(amplitude * std::cos(2.0 * std::numbers::pi * frequency * i / kRate + 0.3));
    return x;
}

class ReassignedSpectrum : public ::testing::Test {
protected:
    void SetUp() override
    {
        UTL_Init();
        RASP_Init();
    }
    void TearDown() override
    {
        DeleteSpectrum(&s);
        RASP_Exit();
    }
    const float* Bin(int k) const { return SpectrumFloats(s) + 3 * k; }
    T_SPECTRUM* s = nullptr;
    T_ChunkInfo ci = Chunk();
};

TEST_F(ReassignedSpectrum, ToneBetweenBinsIsReassignedToItsFrequency)
{
    const std::vector<float> x = Tone(1000.3, 10000.0);
    ASSERT_EQ(RASP_ComputeSpectrum(&s, 0, x.data(), kN, false, 256, &ci, DSP_WINDOW_HANN, nullptr), 1);
    ASSERT_EQ(s->iNrOfBins, 513);
    // Bin 128 is 1000 Hz; the bins around it, 7.8 Hz apart, all point at the tone.
    for (int k = 125; k <= 131; ++k) EXPECT_NEAR(Bin(k)[1], 1000.3, 0.05) << k;
    // The strongest bin holds the tone's power: amplitude 10000 of a range of 32768, in a
    // Hann window whose coherent gain the scale assumes (0.5).
    EXPECT_NEAR(Bin(128)[0], std::pow(10000.0 / 32768.0, 2), 0.01);
}

TEST_F(ReassignedSpectrum, RealAndComplexInputShapes)
{
    const std::vector<float> real = Tone(1000.0, 1000.0);
    ASSERT_EQ(RASP_ComputeSpectrum(&s, 1, real.data(), kN, false, 256, &ci, DSP_WINDOW_HANN, nullptr), 1);
    EXPECT_EQ(s->iDataType, SPECTRUM_TYPE_REASSIGNED);
    EXPECT_EQ(s->iNrOfBins, 513);
    EXPECT_EQ(s->dblFreqOffset_Hz, 0.0);
    EXPECT_EQ(s->dblBinWidth_Hz, kRate / kN);
    EXPECT_EQ(s->iFftSize, kN);
    EXPECT_EQ(s->iScaleUnit, 5);
    EXPECT_EQ(s->dblScaleFactor, 1.0);
    EXPECT_EQ(s->iWindowFunc, DSP_WINDOW_HANN);
    EXPECT_EQ(s->iChannel, 1);
    EXPECT_EQ(s->dblVfoFreq_Hz, 0.0);
    EXPECT_DOUBLE_EQ(s->dblUnixTime, 1.7e9 - kN / (2.0 * kRate));  // the middle of the block
    EXPECT_EQ(s->dblLatDeg, 52.5);
    EXPECT_EQ(s->dblLonDeg, 13.4);
    EXPECT_EQ(s->dblMASL, 40.0);
    EXPECT_EQ(s->dblVel_kmh, 3.0);

    // A complex tone at -1500 Hz: bin 0 is -rate/2, and the tone's bins point at -1500 Hz.
    std::vector<float> iq(2 * kN);
    for (int i = 0; i < kN; ++i) {
        const double phase = -2.0 * std::numbers::pi * 1500.0 * i / kRate;
        iq[2 * i] = static_cast<float>(1000.0 * std::cos(phase));
        iq[2 * i + 1] = static_cast<float>(1000.0 * std::sin(phase));
    }
    ASSERT_EQ(RASP_ComputeSpectrum(&s, 0, iq.data(), kN, true, 256, &ci, DSP_WINDOW_HANN, nullptr), 1);
    EXPECT_EQ(s->iNrOfBins, kN);
    EXPECT_EQ(s->dblFreqOffset_Hz, -kRate / 2.0);
    const int tone = static_cast<int>((-1500.0 + kRate / 2.0) / (kRate / kN));  // 320
    for (int k = tone - 2; k <= tone + 2; ++k) EXPECT_NEAR(Bin(k)[1], -1500.0, 0.05) << k;
    EXPECT_GT(Bin(tone)[0], 100.0 * Bin(kN - 1 - tone)[0]);  // no mirror at +1500 Hz
}

// A click at sample m of the block is reassigned to (N - m) / rate before the block's end in
// every bin; the oldest sample counts as 0.
TEST_F(ReassignedSpectrum, ClickIsReassignedToItsTimeInTheBlock)
{
    for (const int m : {1, 100, kN / 2, 1000, kN - 1, 0}) {
        std::vector<float> x(kN, 0.0f);
        x[static_cast<size_t>(m)] = 20000.0f;
        ASSERT_EQ(RASP_ComputeSpectrum(&s, 0, x.data(), kN, false, 256, &ci, DSP_WINDOW_RECTANGLE, nullptr), 1);
        const double expected = m == 0 ? 0.0 : (kN - m) / kRate;
        for (int k = 1; k < s->iNrOfBins; k += 37) EXPECT_NEAR(Bin(k)[2], expected, 1e-6) << m << " bin " << k;
    }
}

TEST_F(ReassignedSpectrum, ClickMidBlockInAHannWindow)
{
    std::vector<float> x(kN, 0.0f);
    x[kN / 2] = 20000.0f;
    ASSERT_EQ(RASP_ComputeSpectrum(&s, 0, x.data(), kN, false, 256, &ci, DSP_WINDOW_HANN, nullptr), 1);
    // Bin 0 has no lower neighbour to compare its phase with: it stays at 0.
    EXPECT_EQ(Bin(0)[2], 0.0f);
    for (int k = 1; k < s->iNrOfBins; ++k) EXPECT_NEAR(Bin(k)[2], kN / (2.0 * kRate), 1e-5) << k;
}

TEST_F(ReassignedSpectrum, ResultIsReusedWhenItFits)
{
    const std::vector<float> x = Tone(1000.0, 1000.0);
    s = NewSpectrum(SPECTRUM_TYPE_REASSIGNED, 1, 600);
    T_SPECTRUM* before = s;
    ASSERT_EQ(RASP_ComputeSpectrum(&s, 0, x.data(), kN, false, 256, &ci, DSP_WINDOW_HANN, nullptr), 1);
    EXPECT_EQ(s, before);
    EXPECT_EQ(s->iNrOfBins, 513);
    EXPECT_TRUE(IsValidSpectrum(s));
    struct Case {
        int32_t type, bins;
    };
    for (const Case c : {Case{SPECTRUM_TYPE_REASSIGNED, 2000}, Case{SPECTRUM_TYPE_REASSIGNED, 400},
                         Case{SPECTRUM_TYPE_REAL, 1600}}) {
        DeleteSpectrum(&s);
        s = NewSpectrum(c.type, 1, c.bins);
        ASSERT_EQ(RASP_ComputeSpectrum(&s, 0, x.data(), kN, false, 256, &ci, DSP_WINDOW_HANN, nullptr), 1);
        EXPECT_EQ(s->iDataType, SPECTRUM_TYPE_REASSIGNED);
        EXPECT_EQ(s->iNrOfBins, 513);
        EXPECT_EQ(GetSpectrumMaxBins(s), 513) << c.type << " " << c.bins;
    }
}

// With 513 bins and a hop of 128 the tag comes back 4 spectra later.
TEST_F(ReassignedSpectrum, TagIsDelayedToTheBlockCentre)
{
    const std::vector<float> x = Tone(1000.0, 1000.0);
    for (int i = 1; i <= 10; ++i) {
        double tag[2] = {static_cast<double>(i), -static_cast<double>(i)};
        ASSERT_EQ(RASP_ComputeSpectrum(&s, 0, x.data(), kN, false, 128, &ci, DSP_WINDOW_HANN, tag), 1);
        EXPECT_EQ(tag[0], i > 4 ? i - 4 : 0) << i;
        EXPECT_EQ(tag[1], i > 4 ? -(i - 4) : 0) << i;
    }
    // A long block with a short hop: never more than 31 spectra.
    T_RaspContext& c = RASP_Contexts[0];
    double tag[2] = {7.0, 8.0};
    RASP_DelayIndex(&c, tag, 500);
    EXPECT_EQ(c.TagRing[(c.TagIndex - 1) & 31][0], 7.0f);
}

TEST_F(ReassignedSpectrum, FailuresProduceNothing)
{
    const std::vector<float> x = Tone(1000.0, 1000.0);
    EXPECT_EQ(RASP_ComputeSpectrum(&s, 2, x.data(), kN, false, 256, &ci, 2, nullptr), 0);
    EXPECT_EQ(RASP_ComputeSpectrum(&s, -1, x.data(), kN, false, 256, &ci, 2, nullptr), 0);
    EXPECT_EQ(RASP_ComputeSpectrum(nullptr, 0, x.data(), kN, false, 256, &ci, 2, nullptr), 0);
    EXPECT_EQ(RASP_ComputeSpectrum(&s, 0, x.data(), kN, false, 256, nullptr, 2, nullptr), 0);
    EXPECT_EQ(RASP_ComputeSpectrum(&s, 0, x.data(), 1000, false, 256, &ci, 2, nullptr), 0);
    for (const double rate : {0.0, -1.0, static_cast<double>(NAN)}) {
        T_ChunkInfo bad = Chunk(rate);
        EXPECT_EQ(RASP_ComputeSpectrum(&s, 0, x.data(), kN, false, 256, &bad, 2, nullptr), 0) << rate;
    }
    EXPECT_EQ(s, nullptr);
    RASP_Exit();
    EXPECT_EQ(RASP_ComputeSpectrum(&s, 0, x.data(), kN, false, 256, &ci, 2, nullptr), 0);
    EXPECT_FALSE(RASP_IsValidContext(&RASP_Contexts[0]));
}

TEST_F(ReassignedSpectrum, ContextFollowsLengthAndWindowAndIsFreedAtExit)
{
    const int64_t before = UTL_GetAllocatedBytes();
    const std::vector<float> x = Tone(1000.0, 1000.0, 4096);
    ASSERT_EQ(RASP_ComputeSpectrum(&s, 0, x.data(), kN, false, 256, &ci, DSP_WINDOW_HANN, nullptr), 1);
    T_RaspContext& c = RASP_Contexts[0];
    EXPECT_TRUE(RASP_IsValidContext(&c));
    EXPECT_EQ(c.FftLength, kN);
    EXPECT_FLOAT_EQ(c.CoherentGain, 0.5f * (kN - 1) / kN);  // symmetric over N - 1 points
    ASSERT_EQ(RASP_ComputeSpectrum(&s, 0, x.data(), 4096, false, 256, &ci, DSP_WINDOW_RECTANGLE, nullptr), 1);
    EXPECT_EQ(c.FftLength, 4096);
    EXPECT_EQ(c.WindowType, DSP_WINDOW_RECTANGLE);
    EXPECT_EQ(c.NrOfBins, 2049);
    EXPECT_EQ(c.Hop, 256);
    ASSERT_TRUE(RASP_AllocCells(&c, 9, 800));
    EXPECT_FALSE(RASP_AllocCells(&c, 201, 800));
    EXPECT_FALSE(RASP_AllocCells(&c, 9, 65537));
    DeleteSpectrum(&s);
    RASP_Exit();
    EXPECT_EQ(UTL_GetAllocatedBytes(), before);
    EXPECT_EQ(c.Window, nullptr);
    EXPECT_EQ(c.Cells, nullptr);
}

}  // namespace

}  // namespace reassigned_spectrum_test
