// The decimating buffer: every ratio of the 12-stage planner (rate, length, alias rejection,
// pass band), the oscillator paths, output layouts, refusals, and the time-stamped FIFO.
#include "dsp/decimating_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ring_test_support.h"
#include "util/error_history.h"

namespace decimating_buffer_test {

using ring_test::BlockInfo;
using ring_test::ToneGenerator;

namespace {

// Runs a whole signal through a buffer in blocks and returns all output values.
std::vector<float> DecimateAll(CSoundDecimatingBuffer& buffer, const std::vector<float>& in,
                               int sampleType, double rate, int valuesPerInputPoint = 1,
                               int valuesPerOutputPoint = 1, int block = 4096)
{
    std::vector<float> out;
    std::vector<float> dest(static_cast<size_t>(block) * valuesPerOutputPoint);
    const int points = static_cast<int>(in.size()) / valuesPerInputPoint;
    for (int first = 0; first < points; first += block) {
        const int n = std::min(block, points - first);
        T_ChunkInfo ci = BlockInfo(rate, n, first);
        const int produced = buffer.ProcessToArray(
            &in[static_cast<size_t>(first) * valuesPerInputPoint], nullptr, sampleType, &ci,
            dest.data(), nullptr, static_cast<int>(dest.size()));
        EXPECT_GE(produced, 0);
        out.insert(out.end(), dest.begin(),
                   dest.begin() + static_cast<long>(produced) * valuesPerOutputPoint);
    }
    return out;
}

std::vector<std::complex<double>> AsComplex(const std::vector<float>& pairs, size_t skipPoints = 0)
{
    std::vector<std::complex<double>> z;
    for (size_t i = 2 * skipPoints; i + 1 < pairs.size(); i += 2)
        z.emplace_back(pairs[i], pairs[i + 1]);
    return z;
}

std::vector<int32_t> AllRatios()
{
    std::vector<int32_t> ratios;
    for (int i = 0; i <= 12; ++i) {
        for (int j = 0; i + j <= 12; ++j) {
            int32_t r = 1;
            for (int k = 0; k < i; ++k) r *= 2;
            for (int k = 0; k < j; ++k) r *= 3;
            ratios.push_back(DEC_GetNearestRatio(r, 12));
        }
    }
    return ratios;
}

struct RatioMeasurement {
    int32_t Ratio = 0;
    int InitResult = 0;
    int32_t ReportedRatio = 0;
    double OutputRate = 0.0;
    int Outputs = 0;
    double PassBandDb = 0.0;
    double AliasDb = 0.0;
};

// Two tones of amplitude 1 at an input rate of ratio x 1000 S/s: one in the pass band at
// 0.2 x the output Nyquist frequency, one above it at 1.3 x, which folds to 0.7 x.
RatioMeasurement MeasureRatio(int32_t ratio)
{
    constexpr int kSettle = 20;   // output points until every stage's delay line is full
    constexpr int kMeasure = 28;  // output points that are measured
    RatioMeasurement m;
    m.Ratio = ratio;
    const double rate = ratio * 1000.0;
    CSoundDecimatingBuffer buffer;
    m.InitResult = buffer.Init(0, rate, ratio, 0.0, DEC_TYPE_REAL, 1);
    m.ReportedRatio = buffer.GetDecimationRatio();
    m.OutputRate = buffer.GetOutputSampleRate();

    ToneGenerator tones({{0.1 / ratio, 1.0}, {0.65 / ratio, 1.0}});
    const int64_t total = static_cast<int64_t>(kSettle + kMeasure) * ratio;
    std::vector<float> in(65536);
    std::vector<float> out(in.size());
    std::vector<double> measured;
    int64_t first = 0;
    while (first < total) {
        const int n =
            static_cast<int>(std::min<int64_t>(static_cast<int64_t>(in.size()), total - first));
        tones.Fill(in.data(), n);
        T_ChunkInfo ci = BlockInfo(rate, n, first);
        const int produced =
            buffer.ProcessToArray(in.data(), nullptr, DEC_TYPE_REAL, &ci, out.data(), nullptr,
                                  static_cast<int>(out.size()));
        for (int k = 0; k < produced; ++k) {
            if (m.Outputs + k >= kSettle) measured.push_back(out[k]);
        }
        m.Outputs += produced;
        first += n;
    }
    const std::vector<double> amplitudes = ring_test::ToneAmplitudes(measured, {0.1, 0.35});
    m.PassBandDb = ring_test::ToDb(amplitudes[0]);
    m.AliasDb = ring_test::ToDb(amplitudes[1]);
    return m;
}

}  // namespace

// Every product of 2 and 3 that 12 stages reach, through the buffer: the ratio and output
// rate it reports, the exact number of output points, and what the filters do to a tone in
// the pass band and to one that would fold into it.
TEST(DecimatingBufferRatios, EveryRatioDecimatesToTheRightRateLengthAndRejectsAliases)
{
    const std::vector<int32_t> ratios = AllRatios();
    ASSERT_EQ(ratios.size(), 91u);
    std::vector<RatioMeasurement> results(ratios.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    const unsigned threads = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (size_t i = next++; i < ratios.size(); i = next++)
                results[i] = MeasureRatio(ratios[i]);
        });
    }
    for (std::thread& w : workers) w.join();

    double worstAlias = -1000.0;
    double passMin = 1000.0;
    double passMax = -1000.0;
    for (const RatioMeasurement& m : results) {
        EXPECT_EQ(m.InitResult, 1) << m.Ratio;
        EXPECT_EQ(m.ReportedRatio, m.Ratio);
        EXPECT_DOUBLE_EQ(m.OutputRate, 1000.0) << m.Ratio;
        EXPECT_EQ(m.Outputs, 48) << m.Ratio;
        // Measured over all ratios: pass band -0.27..+1.01 dB (each stage of 2 has a DC gain of
        // +0.1 dB, left uncorrected), alias at most -73.6 dB (the stage of 2 at 0.325 of its
        // input rate). The limits leave a little room below and above that.
        EXPECT_GT(m.PassBandDb, -0.6) << m.Ratio;
        EXPECT_LT(m.PassBandDb, 1.3) << m.Ratio;
        passMin = std::min(passMin, m.PassBandDb);
        passMax = std::max(passMax, m.PassBandDb);
        if (m.Ratio == 1)
            continue;  // no filter: the tone above the Nyquist frequency is not removed
        EXPECT_LT(m.AliasDb, -71.0) << m.Ratio;
        worstAlias = std::max(worstAlias, m.AliasDb);
    }
    RecordProperty("WorstAliasDb", std::to_string(worstAlias));
    RecordProperty("PassBandDbRange", std::to_string(passMin) + " .. " + std::to_string(passMax));
}

TEST(DecimatingBuffer, RatioSixEmitsWithEverySixthInput)
{
    CSoundDecimatingBuffer buffer;
    ASSERT_EQ(buffer.Init(0, 48000.0, 6, 0.0, DEC_TYPE_REAL, 1), 1);
    EXPECT_EQ(buffer.ActiveStages, 2);
    EXPECT_EQ(buffer.ChainL[0].Ratio, 2);
    EXPECT_EQ(buffer.ChainL[1].Ratio, 3);
    float in = 1.0f;
    float out[4] = {};
    for (int i = 1; i <= 5; ++i) {
        T_ChunkInfo ci = BlockInfo(48000.0, 1, i - 1);
        EXPECT_EQ(buffer.ProcessToArray(&in, nullptr, DEC_TYPE_REAL, &ci, out, nullptr, 4), 0) << i;
    }
    T_ChunkInfo ci = BlockInfo(48000.0, 1, 5);
    EXPECT_EQ(buffer.ProcessToArray(&in, nullptr, DEC_TYPE_REAL, &ci, out, nullptr, 4), 1);

    ASSERT_EQ(buffer.Init(0, 48000.0, 6, 0.0, DEC_TYPE_REAL, 1), 1);
    std::vector<float> block(600, 0.5f);
    std::vector<float> dest(600);
    T_ChunkInfo ci600 = BlockInfo(48000.0, 600);
    EXPECT_EQ(buffer.ProcessInPlace(block.data(), nullptr, DEC_TYPE_REAL, &ci600), 100);
    EXPECT_EQ(buffer.GetTotalSampleCount(), 100u);  // Init cleared the counter
}

TEST(DecimatingBuffer, ToneAtTheOscillatorFrequencyLandsAtZeroHertz)
{
    CSoundDecimatingBuffer buffer;
    ASSERT_EQ(buffer.Init(0, 48000.0, 8, 6000.0, DEC_TYPE_REAL_TO_COMPLEX, 1), 1);
    std::vector<float> in(48000);
    ToneGenerator({{6000.0 / 48000.0, 1.0}}).Fill(in.data(), static_cast<int>(in.size()));
    const std::vector<float> out = DecimateAll(buffer, in, DEC_TYPE_REAL_TO_COMPLEX, 48000.0, 1, 2);
    ASSERT_EQ(out.size(), 2u * 6000u);
    const auto z = AsComplex(out, 100);
    double minMag = 1e9;
    double maxMag = 0.0;
    for (const auto& v : z) {
        minMag = std::min(minMag, std::abs(v));
        maxMag = std::max(maxMag, std::abs(v));
    }
    // Half the real tone's amplitude, times the DC gain of three stages of 2 (about 1.034).
    EXPECT_NEAR(minMag, 0.517, 0.01);
    EXPECT_NEAR(maxMag, 0.517, 0.01);
    EXPECT_NEAR(std::arg(z.front()), std::arg(z.back()), 1e-3);  // standing still: 0 Hz
}

TEST(DecimatingBuffer, RealInputIsShiftedDownByTheOscillator)
{
    for (double nco : {3000.0, -8000.0}) {
        CSoundDecimatingBuffer buffer;
        ASSERT_EQ(buffer.Init(0, 48000.0, 4, nco, DEC_TYPE_REAL_TO_COMPLEX, 1), 1);
        std::vector<float> in(24000);
        ToneGenerator({{(nco + 100.0) / 48000.0, 1.0}})
            .Fill(in.data(), static_cast<int>(in.size()));
        const auto z =
            AsComplex(DecimateAll(buffer, in, DEC_TYPE_REAL_TO_COMPLEX, 48000.0, 1, 2), 50);
        EXPECT_NEAR(ring_test::MeanFrequency(z) * 12000.0, 100.0, 0.05) << nco;
    }
}

TEST(DecimatingBuffer, ComplexInputComesOutConjugatedAndShiftedUp)
{
    // Without oscillator: I' = I, Q' = -Q, from separate arrays and from interleaved pairs.
    CSoundDecimatingBuffer buffer;
    ASSERT_EQ(buffer.Init(0, 48000.0, 1, 0.0, DEC_TYPE_COMPLEX, 1), 1);
    const float i[3] = {1.0f, -2.0f, 0.5f};
    const float q[3] = {3.0f, 4.0f, -0.25f};
    const float pairs[6] = {1.0f, 3.0f, -2.0f, 4.0f, 0.5f, -0.25f};
    const float expected[6] = {1.0f, -3.0f, -2.0f, -4.0f, 0.5f, 0.25f};
    float out[6] = {};
    T_ChunkInfo ci = BlockInfo(48000.0, 3);
    ASSERT_EQ(buffer.ProcessToArray(i, q, DEC_TYPE_COMPLEX, &ci, out, nullptr, 6), 3);
    EXPECT_EQ(std::vector<float>(out, out + 6), std::vector<float>(expected, expected + 6));
    std::memset(out, 0, sizeof out);
    ASSERT_EQ(buffer.ProcessToArray(pairs, nullptr, DEC_TYPE_COMPLEX, &ci, out, nullptr, 6), 3);
    EXPECT_EQ(std::vector<float>(out, out + 6), std::vector<float>(expected, expected + 6));

    // With oscillator f: a component at g comes out at -(g + f).
    ASSERT_EQ(buffer.Init(0, 48000.0, 1, 1000.0, DEC_TYPE_COMPLEX, 1), 1);
    std::vector<float> re(4800);
    std::vector<float> im(4800);
    for (size_t k = 0; k < re.size(); ++k) {
        re[k] = static_cast<float>(std::cos(2.0 * ring_test::kPi * 500.0 * k / 48000.0));
        im[k] = static_cast<float>(std::sin(2.0 * ring_test::kPi * 500.0 * k / 48000.0));
    }
    std::vector<float> mixed(2 * re.size());
    T_ChunkInfo block = BlockInfo(48000.0, static_cast<int>(re.size()));
    ASSERT_EQ(buffer.ProcessToArray(re.data(), im.data(), DEC_TYPE_COMPLEX, &block, mixed.data(),
                                    nullptr, static_cast<int>(mixed.size())),
              4800);
    EXPECT_NEAR(ring_test::MeanFrequency(AsComplex(mixed)) * 48000.0, -1500.0, 0.5);
}

TEST(DecimatingBuffer, RealOutputFromComplexRotatesByAQuarterOfTheRate)
{
    CSoundDecimatingBuffer buffer;
    ASSERT_EQ(buffer.Init(0, 8000.0, 1, 0.0, DEC_TYPE_COMPLEX_TO_REAL, 1), 1);
    // Constant input I = 1, Q = 2 gives I' = 1, Q' = -2: the outputs cycle Q', -I', -Q', I'.
    std::vector<float> i(8, 1.0f);
    std::vector<float> q(8, 2.0f);
    float out[8] = {};
    T_ChunkInfo ci = BlockInfo(8000.0, 8);
    ASSERT_EQ(
        buffer.ProcessToArray(i.data(), q.data(), DEC_TYPE_COMPLEX_TO_REAL, &ci, out, nullptr, 8),
        8);
    const float expected[8] = {-2.0f, -1.0f, 2.0f, 1.0f, -2.0f, -1.0f, 2.0f, 1.0f};
    EXPECT_EQ(std::vector<float>(out, out + 8), std::vector<float>(expected, expected + 8));
    EXPECT_EQ(buffer.RealOutPhase, 0);
}

TEST(DecimatingBuffer, SetNcoFrequencyActsOnlyWhereTheOscillatorRuns)
{
    // Type 0 initialised without oscillator: a later frequency changes nothing.
    CSoundDecimatingBuffer plain;
    ASSERT_EQ(plain.Init(0, 8000.0, 1, 0.0, DEC_TYPE_REAL, 1), 1);
    plain.SetNcoFrequency(100.0);
    const float in[4] = {0.5f, -1.0f, 2.0f, 0.25f};
    float out[4] = {};
    T_ChunkInfo ci = BlockInfo(8000.0, 4);
    ASSERT_EQ(plain.ProcessToArray(in, nullptr, DEC_TYPE_REAL, &ci, out, nullptr, 4), 4);
    EXPECT_EQ(std::vector<float>(out, out + 4), std::vector<float>(in, in + 4));

    // Type 2: mixing follows at once, the history's radio frequency does not.
    CSoundDecimatingBuffer mixer;
    ASSERT_EQ(mixer.Init(1000, 8000.0, 1, 0.0, DEC_TYPE_REAL_TO_COMPLEX, 1), 1);
    mixer.SetNcoFrequency(1000.0);
    std::vector<float> tone(800);
    ToneGenerator({{1000.0 / 8000.0, 1.0}}).Fill(tone.data(), static_cast<int>(tone.size()));
    T_ChunkInfo block = BlockInfo(8000.0, 800);
    block.RadioFrequency = 5.0e6;
    ASSERT_EQ(mixer.EnterSamples(tone.data(), nullptr, DEC_TYPE_REAL_TO_COMPLEX, &block), 1);
    std::vector<float> pairs(1600);
    T_ChunkInfo read;
    ChunkInfo_Init(&read);
    uint64_t index = 0;
    ASSERT_EQ(mixer.ReadSamples(800, &index, pairs.data(), nullptr, &read), 800);
    EXPECT_DOUBLE_EQ(read.RadioFrequency, 5.0e6);
    // Without filtering the image at -2 kHz stays: the mean of the points is the DC part.
    std::complex<double> mean = 0.0;
    for (const auto& z : AsComplex(pairs)) mean += z;
    mean /= 800.0;
    EXPECT_NEAR(std::abs(mean), 0.5, 0.01);

    // Initialised with the oscillator on, the history carries the radio frequency it makes.
    ASSERT_EQ(mixer.Init(1000, 8000.0, 2, 1500.0, DEC_TYPE_REAL_TO_COMPLEX, 1), 1);
    ASSERT_EQ(mixer.EnterSamples(tone.data(), nullptr, DEC_TYPE_REAL_TO_COMPLEX, &block), 1);
    index = 0;
    ASSERT_EQ(mixer.ReadSamples(10, &index, pairs.data(), nullptr, &read), 10);
    EXPECT_DOUBLE_EQ(read.RadioFrequency, 5.0e6 + 1500.0);
    EXPECT_DOUBLE_EQ(read.PrecSamplingRate, 4000.0);
}

TEST(DecimatingBuffer, RefusalsChangeNothing)
{
    CSoundDecimatingBuffer buffer;
    float in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    float out[8] = {};
    T_ChunkInfo ci = BlockInfo(8000.0, 8);
    EXPECT_EQ(buffer.DecimateSamples(in, nullptr, DEC_TYPE_REAL, &ci, out, nullptr, 0, 8),
              -2);  // before Init: no channels yet

    ASSERT_EQ(buffer.Init(100, 8000.0, 2, 0.0, DEC_TYPE_REAL, 1), 1);
    EXPECT_EQ(buffer.DecimateSamples(in, nullptr, DEC_TYPE_REAL, nullptr, out, nullptr, 0, 8), -1);
    T_ChunkInfo empty = BlockInfo(8000.0, 0);
    EXPECT_EQ(buffer.DecimateSamples(in, nullptr, DEC_TYPE_REAL, &empty, out, nullptr, 0, 8), -2);
    EXPECT_EQ(buffer.DecimateSamples(in, nullptr, DEC_TYPE_COMPLEX, &ci, out, nullptr, 0, 8), -4);
    EXPECT_EQ(buffer.EnterSamples(in, nullptr, DEC_TYPE_COMPLEX, &ci), 0);
    EXPECT_EQ(buffer.GetTotalSampleCount(), 0u);

    // The refused blocks left no trace: the next block gives what a fresh buffer gives.
    CSoundDecimatingBuffer fresh;
    ASSERT_EQ(fresh.Init(100, 8000.0, 2, 0.0, DEC_TYPE_REAL, 1), 1);
    float a[8] = {};
    float b[8] = {};
    ASSERT_EQ(buffer.ProcessToArray(in, nullptr, DEC_TYPE_REAL, &ci, a, nullptr, 8), 4);
    ASSERT_EQ(fresh.ProcessToArray(in, nullptr, DEC_TYPE_REAL, &ci, b, nullptr, 8), 4);
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);

    buffer.FreeBuffer();
    EXPECT_EQ(buffer.DecimateSamples(in, nullptr, DEC_TYPE_REAL, &ci, out, nullptr, 0, 8), -3);
    uint64_t index = 0;
    EXPECT_EQ(buffer.ReadSamples(4, &index, out, nullptr, nullptr), -1);
}

TEST(DecimatingBuffer, InitThatCannotAllocateLeavesTheBufferInactive)
{
    CSoundDecimatingBuffer buffer;
    EXPECT_EQ(buffer.Init(600000000, 8000.0, 1, 0.0, DEC_TYPE_COMPLEX, 2), 0);
    EXPECT_FALSE(buffer.Active.load());
    float in[2] = {1, 2};
    T_ChunkInfo ci = BlockInfo(8000.0, 1);
    EXPECT_EQ(buffer.EnterSamples(in, nullptr, DEC_TYPE_COMPLEX, &ci), 0);
}

TEST(DecimatingBuffer, InitKeepsTheFifoOfTheSameSize)
{
    CSoundDecimatingBuffer buffer;
    ASSERT_EQ(buffer.Init(500, 8000.0, 1, 0.0, DEC_TYPE_REAL, 2), 1);
    const float* fifo = buffer.Fifo;
    std::vector<float> in(200, 1.0f);
    T_ChunkInfo ci = BlockInfo(8000.0, 100);
    ASSERT_EQ(buffer.EnterSamples(in.data(), nullptr, DEC_TYPE_REAL, &ci), 1);
    ASSERT_EQ(buffer.GetTotalSampleCount(), 100u);
    ASSERT_EQ(buffer.Init(1000, 4000.0, 1, 0.0, DEC_TYPE_REAL, 1), 1);  // 1000 x 1 = 500 x 2 values
    EXPECT_EQ(buffer.Fifo, fifo);
    EXPECT_EQ(buffer.GetTotalSampleCount(), 0u);
    EXPECT_EQ(buffer.GetCapacity(), 1000);
}

TEST(DecimatingBuffer, TwoChannelsShareOneChainAsTwoLanes)
{
    // Stereo without oscillator decimates each channel as a mono buffer would.
    std::vector<float> left(3000);
    std::vector<float> right(3000);
    ToneGenerator({{0.01, 1.0}, {0.3, 0.5}}).Fill(left.data(), 3000);
    ToneGenerator({{0.02, 0.7}}).Fill(right.data(), 3000);
    CSoundDecimatingBuffer stereo;
    CSoundDecimatingBuffer monoL;
    CSoundDecimatingBuffer monoR;
    ASSERT_EQ(stereo.Init(0, 48000.0, 6, 0.0, DEC_TYPE_REAL, 2), 1);
    ASSERT_EQ(monoL.Init(0, 48000.0, 6, 0.0, DEC_TYPE_REAL, 1), 1);
    ASSERT_EQ(monoR.Init(0, 48000.0, 6, 0.0, DEC_TYPE_REAL, 1), 1);
    T_ChunkInfo ci = BlockInfo(48000.0, 3000);
    std::vector<float> outL(500);
    std::vector<float> outR(500);
    std::vector<float> expectL(500);
    std::vector<float> expectR(500);
    ASSERT_EQ(stereo.ProcessToArray(left.data(), right.data(), DEC_TYPE_REAL, &ci, outL.data(),
                                    outR.data(), 500),
              500);
    ASSERT_EQ(monoL.ProcessToArray(left.data(), nullptr, DEC_TYPE_REAL, &ci, expectL.data(),
                                   nullptr, 500),
              500);
    ASSERT_EQ(monoR.ProcessToArray(right.data(), nullptr, DEC_TYPE_REAL, &ci, expectR.data(),
                                   nullptr, 500),
              500);
    EXPECT_EQ(outL, expectL);
    EXPECT_EQ(outR, expectR);

    // The same from interleaved input into one interleaved destination.
    std::vector<float> interleaved(6000);
    for (int k = 0; k < 3000; ++k) {
        interleaved[2 * k] = left[k];
        interleaved[2 * k + 1] = right[k];
    }
    ASSERT_EQ(stereo.Init(0, 48000.0, 6, 0.0, DEC_TYPE_REAL, 2), 1);
    std::vector<float> both(1000);
    ASSERT_EQ(stereo.ProcessToArray(interleaved.data(), nullptr, DEC_TYPE_REAL, &ci, both.data(),
                                    nullptr, 1000),
              500);
    for (int k = 0; k < 500; ++k) {
        ASSERT_EQ(both[2 * k], expectL[k]) << k;
        ASSERT_EQ(both[2 * k + 1], expectR[k]) << k;
    }
}

TEST(DecimatingBuffer, CopyWithoutDecimationSplitsOrFillsTheSecondChannel)
{
    CSoundDecimatingBuffer buffer;
    ASSERT_EQ(buffer.Init(0, 8000.0, 1, 0.0, DEC_TYPE_REAL, 2), 1);
    const float pairs[6] = {1, -1, 2, -2, 3, -3};
    float l[3] = {};
    float r[3] = {};
    T_ChunkInfo ci = BlockInfo(8000.0, 3);
    ci.ChannelsPerSample = 2;
    ASSERT_EQ(buffer.ProcessToArray(pairs, nullptr, DEC_TYPE_REAL, &ci, l, r, 3), 3);
    EXPECT_EQ(std::vector<float>(l, l + 3), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(std::vector<float>(r, r + 3), (std::vector<float>{-1, -2, -3}));

    ci.ChannelsPerSample = 1;  // one array that is not interleaved: the second channel is silent
    ASSERT_EQ(buffer.ProcessToArray(pairs, nullptr, DEC_TYPE_REAL, &ci, l, r, 3), 3);
    EXPECT_EQ(std::vector<float>(l, l + 3), (std::vector<float>{1, -1, 2}));
    EXPECT_EQ(std::vector<float>(r, r + 3), (std::vector<float>{0, 0, 0}));
}

TEST(DecimatingBuffer, DestinationWrapsAtItsLength)
{
    CSoundDecimatingBuffer buffer;
    ASSERT_EQ(buffer.Init(0, 8000.0, 1, 0.0, DEC_TYPE_REAL, 1), 1);
    const float in[5] = {1, 2, 3, 4, 5};
    float out[3] = {};
    T_ChunkInfo ci = BlockInfo(8000.0, 5);
    ASSERT_EQ(buffer.DecimateSamples(in, nullptr, DEC_TYPE_REAL, &ci, out, nullptr, 1, 3), 5);
    EXPECT_EQ(std::vector<float>(out, out + 3),
              (std::vector<float>{3, 4, 5}));  // 1 2 | 3 4 5 over 1 2
}

// The FIFO read by 64-bit sample index.
class DecimatingBufferFifo : public ::testing::Test {
protected:
    // Enters `points` points whose values are their own input index (ratio 1, mono).
    void EnterRamp(CSoundDecimatingBuffer& buffer, int points, int block)
    {
        std::vector<float> values(static_cast<size_t>(block));
        for (int first = 0; first < points; first += block) {
            const int n = std::min(block, points - first);
            for (int k = 0; k < n; ++k)
                values[static_cast<size_t>(k)] = static_cast<float>(m_Next + k);
            T_ChunkInfo ci = BlockInfo(kRate, n, m_Next);
            ASSERT_EQ(buffer.EnterSamples(values.data(), nullptr, DEC_TYPE_REAL, &ci), 1);
            m_Next += n;
        }
    }

    static constexpr double kRate = 8000.0;
    int64_t m_Next = 0;
};

TEST_F(DecimatingBufferFifo, ReadsInOrderAcrossTheWrap)
{
    CSoundDecimatingBuffer buffer;
    ASSERT_EQ(buffer.Init(100, kRate, 1, 0.0, DEC_TYPE_REAL, 1), 1);
    uint64_t index = 0;
    std::vector<float> out(70);
    for (int round = 0; round < 6; ++round) {
        EnterRamp(buffer, 70, 30);
        ASSERT_EQ(buffer.ReadSamples(70, &index, out.data(), nullptr, nullptr), 70) << round;
        for (int k = 0; k < 70; ++k) ASSERT_EQ(out[k], static_cast<float>(round * 70 + k)) << round;
    }
    EXPECT_EQ(index, 420u);
    EXPECT_EQ(buffer.ReadSamples(10, &index, out.data(), nullptr, nullptr), 0);  // at the writer
    EXPECT_EQ(index, 420u);
}

TEST_F(DecimatingBufferFifo, ReaderThatFellBehindGetsTheOldestPoints)
{
    CSoundDecimatingBuffer buffer;
    ASSERT_EQ(buffer.Init(100, kRate, 1, 0.0, DEC_TYPE_REAL, 1), 1);
    EnterRamp(buffer, 1000, 64);
    EXPECT_EQ(buffer.GetOldestSampleIndex(), 900u);
    uint64_t index = 0;
    std::vector<float> out(50);
    ASSERT_EQ(buffer.ReadSamples(50, &index, out.data(), nullptr, nullptr), 50);
    EXPECT_EQ(out.front(), 900.0f);
    EXPECT_EQ(out.back(), 949.0f);
    EXPECT_EQ(index, 950u);
}

TEST_F(DecimatingBufferFifo, ReaderAheadOfTheWriterIsMovedBack)
{
    CSoundDecimatingBuffer buffer;
    ASSERT_EQ(buffer.Init(100, kRate, 1, 0.0, DEC_TYPE_REAL, 1), 1);
    EnterRamp(buffer, 60, 60);
    uint64_t index = 75;
    float out[10];
    EXPECT_EQ(buffer.ReadSamples(10, &index, out, nullptr, nullptr), -1);
    EXPECT_EQ(index, 60u);
}

TEST_F(DecimatingBufferFifo, ChunkInfoOfTheFirstPointReadHasItsTimeAndRate)
{
    CSoundDecimatingBuffer buffer;
    // Ratio 4: blocks of 400 input points give 100 output points at 2000 S/s.
    ASSERT_EQ(buffer.Init(1000, kRate, 4, 0.0, DEC_TYPE_REAL, 1), 1);
    std::vector<float> in(400, 0.25f);
    for (int b = 0; b < 20; ++b) {
        T_ChunkInfo ci = BlockInfo(kRate, 400, b * 400);
        ASSERT_EQ(buffer.EnterSamples(in.data(), nullptr, DEC_TYPE_REAL, &ci), 1);
    }
    ASSERT_EQ(buffer.GetTotalSampleCount(), 2000u);
    for (uint64_t start : {1000u, 1234u, 1950u}) {
        uint64_t index = start;
        T_ChunkInfo read;
        ChunkInfo_Init(&read);
        float out[10];
        ASSERT_EQ(buffer.ReadSamples(10, &index, out, nullptr, &read), 10) << start;
        EXPECT_DOUBLE_EQ(read.PrecSamplingRate, 2000.0) << start;
        EXPECT_NEAR(static_cast<double>(static_cast<long double>(read.UnixTime) - 1.7e9L),
                    start / 2000.0, 1e-6)
            << start;
        EXPECT_NEAR(read.RelativeTime, start / 2000.0, 1e-9) << start;
        EXPECT_EQ(read.TotalSampleCounter, static_cast<int64_t>(start));
        EXPECT_EQ(read.NrOfSamplePoints, 10);
        // The newest time belongs just after the newest point.
        EXPECT_NEAR(static_cast<double>(buffer.GetSampleTime(start) - 1.7e9L), start / 2000.0,
                    1e-6);
    }
    EXPECT_NEAR(static_cast<double>(buffer.GetSampleTime(2000) - 1.7e9L), 1.0, 1e-6);
}

// Blocks shorter than 1/32 of the FIFO share a history slot, which keeps the latest of them:
// the first points of the stream lie before every stored record and still read with their
// own time.
TEST_F(DecimatingBufferFifo, FirstPointsBeforeEveryStoredRecordStayReadable)
{
    CSoundDecimatingBuffer buffer;
    ASSERT_EQ(buffer.Init(16384, kRate, 1, 0.0, DEC_TYPE_REAL, 1), 1);
    EnterRamp(buffer, 1000, 333);
    uint64_t index = 0;
    T_ChunkInfo read;
    ChunkInfo_Init(&read);
    std::vector<float> out(100);
    ASSERT_EQ(buffer.ReadSamples(100, &index, out.data(), nullptr, &read), 100);
    EXPECT_EQ(out.front(), 0.0f);
    EXPECT_EQ(read.TotalSampleCounter, 0);
    EXPECT_NEAR(static_cast<double>(static_cast<long double>(read.UnixTime) - 1.7e9L), 0.0, 1e-6);
    EXPECT_NEAR(read.RelativeTime, 0.0, 1e-9);
    EXPECT_DOUBLE_EQ(read.PrecSamplingRate, kRate);
}

// While the history holds one record, a read that starts later in that record's block is
// stamped with the time and index of its own first point, not with the record's.
TEST_F(DecimatingBufferFifo, ReadInsideTheNewestBlockHasItsOwnTime)
{
    CSoundDecimatingBuffer buffer;
    ASSERT_EQ(buffer.Init(16384, kRate, 1, 0.0, DEC_TYPE_REAL, 1), 1);
    EnterRamp(buffer, 666, 333);  // both blocks share one history slot
    for (uint64_t start : {1u, 340u, 665u}) {
        uint64_t index = start;
        T_ChunkInfo read;
        ChunkInfo_Init(&read);
        float out[1];
        ASSERT_EQ(buffer.ReadSamples(1, &index, out, nullptr, &read), 1) << start;
        EXPECT_EQ(out[0], static_cast<float>(start));
        EXPECT_EQ(read.TotalSampleCounter, static_cast<int64_t>(start));
        EXPECT_NEAR(static_cast<double>(static_cast<long double>(read.UnixTime) - 1.7e9L),
                    start / kRate, 1e-6)
            << start;
        EXPECT_NEAR(read.RelativeTime, start / kRate, 1e-9) << start;
    }
}

TEST_F(DecimatingBufferFifo, CountsOfTheReader)
{
    CSoundDecimatingBuffer buffer;
    ASSERT_EQ(buffer.Init(400, kRate, 2, 0.0, DEC_TYPE_REAL_TO_COMPLEX, 2), 1);
    EXPECT_EQ(buffer.ValuesPerPoint, 4);
    EXPECT_EQ(buffer.GetCapacity(), 400);
    EXPECT_DOUBLE_EQ(buffer.GetCapacityInSeconds(), 0.1);
    std::vector<float> in(2 * 600, 0.5f);
    T_ChunkInfo ci = BlockInfo(kRate, 600);
    ASSERT_EQ(buffer.EnterSamples(in.data(), nullptr, DEC_TYPE_REAL_TO_COMPLEX, &ci), 1);
    EXPECT_EQ(buffer.GetTotalSampleCount(), 300u);
    EXPECT_EQ(buffer.GetNumSamplesAvailable(100), 200);
    EXPECT_DOUBLE_EQ(buffer.GetSecondsAvailable(100), 0.05);
    EXPECT_EQ(buffer.GetFreeSpace(100), 200);
    EXPECT_EQ(buffer.GetNumSamplesAvailable(400), 0);
    uint64_t index = 290;
    float out[40];
    ASSERT_EQ(buffer.ReadSamples(20, &index, out, nullptr, nullptr), 10);  // 10 points of 4 values
    EXPECT_EQ(index, 300u);
}

TEST_F(DecimatingBufferFifo, SixteenBitReadsAreLimitedAndTruncated)
{
    CSoundDecimatingBuffer buffer;
    ASSERT_EQ(buffer.Init(16, kRate, 1, 0.0, DEC_TYPE_REAL, 1), 1);
    const float in[6] = {40000.0f, -40000.0f, 1.9f, -1.9f, 32767.5f, NAN};
    T_ChunkInfo ci = BlockInfo(kRate, 6);
    ASSERT_EQ(buffer.EnterSamples(in, nullptr, DEC_TYPE_REAL, &ci), 1);
    int16_t out[6] = {};
    uint64_t index = 0;
    ASSERT_EQ(buffer.ReadSamples(6, &index, nullptr, out, nullptr), 6);
    EXPECT_EQ(std::vector<int16_t>(out, out + 6),
              (std::vector<int16_t>{32767, -32767, 1, -1, 32767, 0}));
}

TEST_F(DecimatingBufferFifo, IllegalRateIsReportedAndTheBlockStillTaken)
{
    T_ErrorHistoryEntry entry;
    while (DEBUG_ReadErrorHistory(&entry) != 0) {
    }
    CSoundDecimatingBuffer buffer;
    ASSERT_EQ(buffer.Init(100, kRate, 1, 0.0, DEC_TYPE_REAL, 1), 1);
    const float in[4] = {1, 2, 3, 4};
    T_ChunkInfo ci = BlockInfo(kRate, 4);
    ci.PrecSamplingRate = 0.0;
    EXPECT_EQ(buffer.EnterSamples(in, nullptr, DEC_TYPE_REAL, &ci), 1);
    EXPECT_EQ(buffer.GetTotalSampleCount(), 4u);
    std::string texts;
    while (DEBUG_ReadErrorHistory(&entry) != 0) texts += std::string(entry.sz511Text) + "\n";
    EXPECT_NE(texts.find("DecBuffer.EnterSamples: Illegal chunk info (PrecSamplingRate=0)"),
              std::string::npos)
        << texts;
    EXPECT_NE(texts.find("DecimatingBuffer: Illegal chunk info (PrecSamplingRate=0)"),
              std::string::npos)
        << texts;
}

}  // namespace decimating_buffer_test
