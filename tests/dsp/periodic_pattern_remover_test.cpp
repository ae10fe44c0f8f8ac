// The periodic pattern remover: bin layout, learning from trustworthy chunks only, the leaky
// average, neighbour fill-in, a GPS-like pulse removed over many periods, periods that would
// need too many bins, and deleting while a block is being processed.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "block_thread_support.h"
#include "dsp/periodic_pattern_remover.h"
#include "util/memory.h"

namespace periodic_pattern_remover_test {

namespace {

constexpr uint32_t kTrusted = CHUNK_INFO_VALID_SAMPLE_RATE | CHUNK_INFO_SAMPLE_RATE_OK | CHUNK_INFO_VALID_DATE |
                              CHUNK_INFO_TIME_OK;

T_ChunkInfo Chunk(int n, double rate, long double time, uint32_t flags = kTrusted)
{
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    ci.NrOfSamplePoints = n;
    ci.PrecSamplingRate = rate;
    ci.UnixTime = time;
    ci.ValidityFlags = flags;
    return ci;
}

class PatternRemover : public ::testing::Test {
protected:
    void SetUp() override { UTL_Init(); }
    void TearDown() override { PPRMV_Delete(r.get()); }
    std::unique_ptr<T_PeriodicPatternRemover> r = std::make_unique<T_PeriodicPatternRemover>();
};

TEST_F(PatternRemover, OneSecondAt48kHasSixteenBinsPerSample)
{
    ASSERT_EQ(PPRMV_Init(r.get(), 48000.0, 1.0), 1);
    EXPECT_TRUE(PPRMV_IsValid(r.get()));
    EXPECT_EQ(r->NrOfBins.load(), 768000);
    std::vector<float> x(64, 1.0f);
    T_ChunkInfo ci = Chunk(64, 48000.0, 1.7e9L);
    ASSERT_EQ(PPRMV_ProcessSamples(r.get(), x.data(), &ci), 1);
    T_PPRmvBin* bins = r->Bins.load();
    for (int k = 0; k < 64; ++k) {
        EXPECT_EQ(bins[16 * k].Count, 1) << k;
        EXPECT_EQ(bins[16 * k + 8].Count, 0) << k;
    }
    // Nothing learnt yet: the first chunk passes unchanged.
    EXPECT_EQ(x, std::vector<float>(64, 1.0f));
}

TEST_F(PatternRemover, HalfAHertzOffTheRateVisitsTheBinsBetween)
{
    const double rate = 48000.5;
    ASSERT_EQ(PPRMV_Init(r.get(), rate, 1.0), 1);
    std::vector<float> x(48001, 0.0f);
    for (int period = 0; period < 2; ++period) {
        const long double t = 1.7e9L + period;  // each chunk starts on a second
        T_ChunkInfo ci = Chunk(1000, rate, t);
        ASSERT_EQ(PPRMV_ProcessSamples(r.get(), x.data(), &ci), 1);
    }
    // Starting on the second both times, the same bins again; a chunk half a sample later
    // reaches the ones half-way between.
    T_PPRmvBin* bins = r->Bins.load();
    EXPECT_EQ(bins[160].Count, 2);
    EXPECT_EQ(bins[168].Count, 0);
    T_ChunkInfo ci = Chunk(1000, rate, 1.7e9L + 2 + 0.5L / rate);
    ASSERT_EQ(PPRMV_ProcessSamples(r.get(), x.data(), &ci), 1);
    EXPECT_EQ(bins[168].Count, 1);
}

TEST_F(PatternRemover, UntrustedTimeIsCorrectedButTeachesNothing)
{
    ASSERT_EQ(PPRMV_Init(r.get(), 1000.0, 0.1), 1);  // 1600 bins, 100 samples a period
    std::vector<float> pulse(100);
    for (int i = 0; i < 100; ++i) pulse[i] = static_cast<float>(std::sin(0.3 * i));
    std::vector<float> x = pulse;
    T_ChunkInfo learnt = Chunk(100, 1000.0, 1000.0L);
    ASSERT_EQ(PPRMV_ProcessSamples(r.get(), x.data(), &learnt), 1);
    for (const uint32_t flags : {CHUNK_INFO_VALID_DATE | CHUNK_INFO_TIME_OK, CHUNK_INFO_SAMPLE_RATE_OK,
                                 CHUNK_INFO_VALID_SAMPLE_RATE}) {
        std::vector<float> y(100);
        for (int i = 0; i < 100; ++i) y[i] = 2.0f * pulse[i];
        T_ChunkInfo untrusted = Chunk(100, 1000.0, 1000.1L, flags);
        ASSERT_EQ(PPRMV_ProcessSamples(r.get(), y.data(), &untrusted), 1);
        for (int i = 0; i < 100; ++i) EXPECT_NEAR(y[i], pulse[i], 1e-5) << flags << " " << i;
        EXPECT_EQ(r->Bins.load()[16].Count, 1) << flags;
    }
    // With the calibrator off the time counts as good as it gets: it teaches.
    std::vector<float> y = pulse;
    T_ChunkInfo noCalibrator = Chunk(100, 1000.0, 1000.2L, CHUNK_INFO_NO_RATE_CALIBRATOR);
    ASSERT_EQ(PPRMV_ProcessSamples(r.get(), y.data(), &noCalibrator), 1);
    EXPECT_EQ(r->Bins.load()[16].Count, 2);
}

TEST_F(PatternRemover, AfterAHundredPeriodsTheAverageLeaksAndFollowsChanges)
{
    ASSERT_EQ(PPRMV_Init(r.get(), 1000.0, 0.01), 1);  // 10 samples a period, 160 bins
    auto run = [&](int periods, float value, long double* t) {
        for (int p = 0; p < periods; ++p) {
            std::vector<float> x(10, value);
            T_ChunkInfo ci = Chunk(10, 1000.0, *t);
            ASSERT_EQ(PPRMV_ProcessSamples(r.get(), x.data(), &ci), 1);
            *t += 0.01L;
        }
    };
    long double t = 100.0L;
    run(150, 1.0f, &t);
    T_PPRmvBin* bins = r->Bins.load();
    EXPECT_EQ(bins[0].Count, 100);
    EXPECT_NEAR(PPRMV_GetBinValue(r.get(), 0), 1.0, 1e-4);
    // A step to 3: after 100 more periods the leaky average has moved (1 - 0.99^100) of it.
    run(100, 3.0f, &t);
    EXPECT_EQ(bins[0].Count, 100);
    EXPECT_NEAR(PPRMV_GetBinValue(r.get(), 0), 3.0 - 2.0 * std::pow(0.99, 100), 2e-3);
    run(600, 3.0f, &t);
    EXPECT_NEAR(PPRMV_GetBinValue(r.get(), 0), 3.0, 1e-2);
}

TEST_F(PatternRemover, EmptyBinsTakeTheirNearestLearntNeighbours)
{
    ASSERT_EQ(PPRMV_Init(r.get(), 1000.0, 0.1), 1);  // 1600 bins
    T_PPRmvBin* bins = r->Bins.load();
    bins[100] = {6.0f, 2};   // average 3
    bins[104] = {10.0f, 1};  // 10
    bins[130] = {50.0f, 1};
    EXPECT_DOUBLE_EQ(PPRMV_GetBinAverage(r.get(), 100), 3.0);
    EXPECT_DOUBLE_EQ(PPRMV_GetBinAverage(r.get(), 102), 16.0 / 3.0);  // both two bins away
    EXPECT_DOUBLE_EQ(PPRMV_GetBinAverage(r.get(), 98), 3.0);          // 100 is nearer than 104
    EXPECT_DOUBLE_EQ(PPRMV_GetBinAverage(r.get(), 115), 10.0);                 // 104 at 11
    EXPECT_DOUBLE_EQ(PPRMV_GetBinAverage(r.get(), 117), (10.0 + 50.0) / 2.0);  // both at 13
    EXPECT_DOUBLE_EQ(PPRMV_GetBinAverage(r.get(), 145), 50.0);                 // 130 at 15
    EXPECT_DOUBLE_EQ(PPRMV_GetBinAverage(r.get(), 146), 0.0);                  // 130 at 16
    EXPECT_DOUBLE_EQ(PPRMV_GetBinAverage(r.get(), 84), 0.0);                   // 100 at 16
    EXPECT_DOUBLE_EQ(PPRMV_GetBinAverage(r.get(), 300), 0.0);  // nothing within 15
    EXPECT_DOUBLE_EQ(PPRMV_GetBinAverage(r.get(), -1), 0.0);
    EXPECT_DOUBLE_EQ(PPRMV_GetBinAverage(r.get(), 1600), 0.0);
}

TEST_F(PatternRemover, BinValuesWrapAroundThePeriod)
{
    EXPECT_EQ(PPRMV_GetBinValue(r.get(), 0), PPRMV_NO_VALUE);
    ASSERT_EQ(PPRMV_Init(r.get(), 1000.0, 0.1), 1);
    T_PPRmvBin* bins = r->Bins.load();
    bins[1599] = {7.0f, 1};
    bins[5] = {4.0f, 2};
    EXPECT_DOUBLE_EQ(PPRMV_GetBinValue(r.get(), -1), 7.0);
    EXPECT_DOUBLE_EQ(PPRMV_GetBinValue(r.get(), 1605), 2.0);
    EXPECT_DOUBLE_EQ(PPRMV_GetBinValue(r.get(), -1595), 2.0);
    EXPECT_DOUBLE_EQ(PPRMV_GetBinValue(r.get(), 6), 2.0);  // empty: the neighbour
    EXPECT_EQ(PPRMV_Clear(r.get()), 1600);
    EXPECT_EQ(bins[5].Count, 0);
    EXPECT_DOUBLE_EQ(PPRMV_GetBinValue(r.get(), 5), 0.0);
}

TEST_F(PatternRemover, BinIndicesAndTimes)
{
    int unit = 0;
    EXPECT_EQ(PPRMV_BinIndexToTime(r.get(), 16, &unit), 0.0);  // no rate yet
    EXPECT_EQ(unit, PPRMV_UNIT_SECONDS);
    ASSERT_EQ(PPRMV_Init(r.get(), 48000.0, 1.0), 1);
    EXPECT_DOUBLE_EQ(PPRMV_BinIndexToTime(r.get(), 768, &unit), 0.001);
    EXPECT_EQ(PPRMV_TimeToBinIndex(r.get(), 0.001), 768);
    EXPECT_EQ(PPRMV_TimeToBinIndex(r.get(), 0.5 / 768000.0 + 1e-12), 1);
    EXPECT_EQ(PPRMV_TimeToBinIndex(r.get(), 0.49 / 768000.0), 0);
}

struct BadPeriod {
    double rate, period;
};
class PatternRemoverWithoutBins : public PatternRemover, public ::testing::WithParamInterface<BadPeriod> {};

// A period given in the wrong unit (a reference frequency of 15,625 Hz read as seconds) needs
// 1.2e10 bins: past 32 bits, the remover stays invalid and leaves the samples alone.
TEST_P(PatternRemoverWithoutBins, StaysInvalidAndLeavesSamplesAlone)
{
    const BadPeriod c = GetParam();
    ASSERT_EQ(PPRMV_Init(r.get(), 48000.0, 1.0), 1);
    EXPECT_EQ(PPRMV_Init(r.get(), c.rate, c.period), 0);
    EXPECT_FALSE(PPRMV_IsValid(r.get()));
    EXPECT_EQ(r->Bins.load(), nullptr);
    std::vector<float> x{1.0f, -2.0f, 3.0f};
    T_ChunkInfo ci = Chunk(3, 48000.0, 1.7e9L);
    EXPECT_EQ(PPRMV_ProcessSamples(r.get(), x.data(), &ci), 0);
    EXPECT_EQ(x, (std::vector<float>{1.0f, -2.0f, 3.0f}));
    EXPECT_EQ(PPRMV_Clear(r.get()), 0);
    EXPECT_EQ(PPRMV_GetBinValue(r.get(), 0), PPRMV_NO_VALUE);
}

INSTANTIATE_TEST_SUITE_P(Periods, PatternRemoverWithoutBins,
                         ::testing::Values(BadPeriod{48000.0, 15625.0},    // 1.2e10 bins
                                           BadPeriod{48000.0, 3000.0},     // 2.3e9: past 31 bits
                                           BadPeriod{48000.0, 400.0},      // 3.1e8 bins: 2.5 GB
                                           BadPeriod{48000.0, 0.0}, BadPeriod{48000.0, -1.0},
                                           BadPeriod{0.0, 1.0}, BadPeriod{48000.0, NAN},
                                           BadPeriod{48000.0, INFINITY}));

TEST_F(PatternRemover, ChunkWithoutRateIsRefused)
{
    ASSERT_EQ(PPRMV_Init(r.get(), 48000.0, 1.0), 1);
    std::vector<float> x{1.0f};
    for (const double rate : {0.0, -48000.0, static_cast<double>(NAN)}) {
        T_ChunkInfo ci = Chunk(1, rate, 1.7e9L);
        EXPECT_EQ(PPRMV_ProcessSamples(r.get(), x.data(), &ci), 0) << rate;
    }
    EXPECT_EQ(r->Bins.load()[0].Count, 0);
}

// A pulse once a second (a Gaussian of 0.5 ms, 2 ms after the second) in noise, sampled at
// 48000.5 S/s. What is left of the pulse in the first 4 ms of each second (the output minus
// the noise) falls as the bins average more periods: after a hundred periods the pulse is gone
// but for the noise of the template.
TEST_F(PatternRemover, PulsePerSecondFadesOverAHundredPeriods)
{
    const double rate = 48000.5;
    const long double t0 = 1.7e9L + 0.3L;
    ASSERT_EQ(PPRMV_Init(r.get(), rate, 1.0), 1);
    std::mt19937 random(25);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    constexpr int kChunk = 4800;
    constexpr int kSeconds = 110;
    const auto total = static_cast<int64_t>(kSeconds * rate);
    std::vector<double> residual(kSeconds + 2, 0.0);  // sum of squares near each second's pulse
    std::vector<float> x(kChunk), n(kChunk);
    std::vector<double> inSecond(kChunk);
    for (int64_t start = 0; start + kChunk <= total; start += kChunk) {
        for (int i = 0; i < kChunk; ++i) {
            const long double t = t0 + static_cast<long double>(start + i) / rate;
            inSecond[i] = static_cast<double>(t - std::floor(t));
            const double u = (inSecond[i] - 0.002) / 0.0005;
            n[i] = noise(random);
            x[i] = static_cast<float>(std::exp(-u * u)) + n[i];
        }
        T_ChunkInfo ci = Chunk(kChunk, rate, t0 + static_cast<long double>(start) / rate);
        ASSERT_EQ(PPRMV_ProcessSamples(r.get(), x.data(), &ci), 1);
        for (int i = 0; i < kChunk; ++i) {
            if (inSecond[i] >= 0.004) continue;
            const long double t = t0 + static_cast<long double>(start + i) / rate;
            const auto second = static_cast<size_t>(std::floor(t) - std::floor(t0));
            residual[second] += static_cast<double>(x[i] - n[i]) * (x[i] - n[i]);
        }
    }
    auto rms = [&](int second) { return std::sqrt(residual[static_cast<size_t>(second)]); };
    // The pulse's energy is sqrt(pi/2) x 0.5 ms x rate = 30 squared sample units: the first
    // pulse passes whole, nothing being learnt yet.
    EXPECT_NEAR(rms(1), std::sqrt(30.08), 0.2);
    EXPECT_LT(rms(3), 0.3 * rms(1));
    EXPECT_LT(rms(11), rms(3));
    EXPECT_LT(rms(101), rms(11));
    EXPECT_LT(rms(101), rms(3) / 4.0);
    EXPECT_LT(rms(101), 0.02 * rms(1));
    EXPECT_LT(rms(109), 0.02 * rms(1));
}

// A long block is being processed on another thread when the remover is deleted: the delete
// must not free the bins under it, so when it returns the block is over (its last sample has
// been corrected: after the first seconds the template equals the constant input).
TEST_F(PatternRemover, DeleteWaitsUntilTheRunningBlockHasLeft)
{
    ASSERT_EQ(PPRMV_Init(r.get(), 48000.0, 1.0), 1);
    constexpr int kLong = 4'000'000;
    std::vector<float> x(kLong, 0.25f);
    std::atomic<int> result{-1};
    std::thread sound([&] {
        T_ChunkInfo ci = Chunk(kLong, 48000.5, 1.7e9L);
        result.store(PPRMV_ProcessSamples(r.get(), x.data(), &ci));
    });
    // The block is under way once it has taken the chunk's rate.
    while (r->SampleRate.load() != 48000.5 && result.load() < 0) std::this_thread::yield();
    PPRMV_Delete(r.get());
    EXPECT_EQ(r->Gate.Inside(), 0);
    EXPECT_EQ(x[kLong - 1], 0.0f);
    sound.join();
    EXPECT_EQ(result.load(), 1);
    EXPECT_FALSE(PPRMV_IsValid(r.get()));
}

// Blocks run continuously while the main thread restarts, clears and reads the remover.
TEST_F(PatternRemover, RestartsWhileBlocksRunStayConsistent)
{
    ASSERT_EQ(PPRMV_Init(r.get(), 8000.0, 0.5), 1);
    std::vector<float> x(256);
    long double t = 1.7e9L;
    dsp_test::BlockThread sound([&] {
        for (int i = 0; i < 256; ++i) x[i] = static_cast<float>(i % 7);
        T_ChunkInfo ci = Chunk(256, 8000.0, t);
        t += 256.0L / 8000.0L;
        return PPRMV_ProcessSamples(r.get(), x.data(), &ci);
    });
    for (int round = 0; round < 200; ++round) {
        switch (round % 4) {
        case 0: PPRMV_Init(r.get(), 8000.0 + round, 0.5); break;
        case 1: PPRMV_Clear(r.get()); break;
        case 2: PPRMV_GetBinValue(r.get(), round); break;
        default: PPRMV_Delete(r.get()); break;
        }
        if (round % 4 == 0) sound.WaitForAnotherBlock();
    }
    EXPECT_GT(sound.Processed(), 0);
}

}  // namespace

}  // namespace periodic_pattern_remover_test
