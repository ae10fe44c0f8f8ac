// The upsampling buffer: the FIFO's capacity and refusal to overwrite unread points, the
// 16-bit entry with channel filling, all-or-nothing reads, the interpolating stages (tones
// against the stages' own frequency response, image rejection), the oscillator path, chunk
// infos and time stamps of reads, and one producer and one consumer thread at once.
#include "dsp/upsampling_buffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "resampling_test_support.h"

namespace upsampling_buffer_test {

using resampling_test::Db;
using resampling_test::FirGain;
using resampling_test::FitTone;
using resampling_test::HoldGain;
using resampling_test::kPi;

namespace {

// Returns start, start + 1, start + 2 and so on. Neighbouring points differ, so a lost, repeated
// or swapped point breaks an exact comparison.
std::vector<float> Ramp(int n, float start = 1.0f) {
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = start + static_cast<float>(i);
    return v;
}

// The frequency is given as a fraction of the sample rate, and the phase is zero at index 0. The
// angle is computed in double and narrowed at the end.
std::vector<float> Cosine(int n, double cyclesPerSample, double amplitude) {
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] =
            static_cast<float>(amplitude * std::cos(2.0 * kPi * cyclesPerSample * i));
    return v;
}

// Reads until nothing more comes (one read returns at most FifoLength points).
std::vector<float> ReadAll(CSoundUpsamplingBuffer& buffer, int channels) {
    std::vector<float> all;
    // Sized in floats: 4096 points with one value per channel. The channels argument must match
    // the buffer's channel count, or the reads and this size disagree.
    std::vector<float> out(4096 * static_cast<size_t>(channels));
    for (;;) {
        // With false a short read is accepted, so the last, partly filled block still arrives; the
        // loop ends at the first read that returns 0 or less.
        const int n = buffer.ReadSamples(4096, false, out.data(), nullptr);
        if (n <= 0) return all;
        all.insert(all.end(), out.begin(), out.begin() + static_cast<long>(n) * channels);
    }
}

T_ChunkInfo Info(double rate, int n, double unixTime, double radioFrequency = 0.0) {
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    ci.PrecSamplingRate = rate;
    ci.NrOfSamplePoints = n;
    ci.UnixTime = unixTime;
    ci.RadioFrequency = radioFrequency;
    // The sample rate is the one field marked valid. The time passed in is stored, but it carries
    // no valid-date flag.
    ci.ValidityFlags = CHUNK_INFO_VALID_SAMPLE_RATE;
    return ci;
}

}  // namespace

TEST(UpsamplingBufferTest, PlainFifoHoldsItsLengthAndNeverOverwritesUnreadPoints) {
    CSoundUpsamplingBuffer buffer;
    EXPECT_EQ(buffer.GetFreeSpace(), 0);  // no FIFO yet
    // The arguments are capacity in points, output rate, requested ratio, oscillator frequency,
    // storage type and channels. With ratio 1 the points come out as they went in.
    ASSERT_EQ(buffer.Init(100, 8000.0f, 1, 0.0f, UPS_TYPE_REAL, 1), 1);
    EXPECT_EQ(buffer.GetFreeSpace(), 100);

    // The three ramps start at 1, 1001 and 5001, so a wrong value in the result tells which block
    // it came from.
    const std::vector<float> first = Ramp(70, 1.0f);
    EXPECT_EQ(buffer.EnterSamples(first.data(), 70, nullptr), 70);
    // Only 30 more fit: they are taken, the other 20 are left to the caller.
    const std::vector<float> second = Ramp(50, 1001.0f);
    EXPECT_EQ(buffer.EnterSamples(second.data(), 50, nullptr), 30);
    EXPECT_EQ(buffer.GetFreeSpace(), 0);
    EXPECT_EQ(buffer.EnterSamples(second.data(), 5, nullptr), 0);

    // Read part, then refill across the wrap: the order is intact.
    std::vector<float> out(60);
    ASSERT_EQ(buffer.ReadSamples(60, false, out.data(), nullptr), 60);
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(out[static_cast<size_t>(i)], first[static_cast<size_t>(i)]);
    const std::vector<float> third = Ramp(80, 5001.0f);
    // 100 points were stored and 60 read, so 40 are unread and 60 places are free: of the 80
    // offered, 60 are taken.
    EXPECT_EQ(buffer.EnterSamples(third.data(), 80, nullptr), 60);

    const std::vector<float> rest = ReadAll(buffer, 1);
    // The order must be 10 points left from the first ramp, then 30 from the second, then 60 from
    // the third, together the full 100.
    std::vector<float> expected(first.begin() + 60, first.end());
    expected.insert(expected.end(), second.begin(), second.begin() + 30);
    expected.insert(expected.end(), third.begin(), third.begin() + 60);
    EXPECT_EQ(rest, expected);
    EXPECT_EQ(buffer.GetFreeSpace(), 100);
}

TEST(UpsamplingBufferTest, Int16EntryTakesOnlyWhatFitsToo) {
    CSoundUpsamplingBuffer buffer;
    ASSERT_EQ(buffer.Init(10, 8000.0f, 1, 0.0f, UPS_TYPE_REAL, 2), 1);
    std::vector<int16_t> values(2 * 16);
    // Runs from -1000 to 2100, so negative values are covered too. The comparison below expects
    // the same numbers as floats, with no scaling to a range of one.
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int16_t>(i * 100 - 1000);
    EXPECT_EQ(buffer.EnterInt16Samples(values.data(), 16, 2, nullptr), 10);
    // The total counts points that were taken: not the 16 offered, and not the 20 values that two
    // channels make of them.
    EXPECT_EQ(buffer.TotalEntered, 10u);
    const std::vector<float> out = ReadAll(buffer, 2);
    ASSERT_EQ(out.size(), 20u);
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], static_cast<float>(values[i]));
}

TEST(UpsamplingBufferTest, Int16EntryFillsMissingChannelsAndRefusesExtraOnes) {
    const std::vector<int16_t> mono = {100, -200, 300};

    CSoundUpsamplingBuffer stereo;
    ASSERT_EQ(stereo.Init(16, 8000.0f, 1, 0.0f, UPS_TYPE_REAL, 2), 1);
    EXPECT_EQ(stereo.EnterInt16Samples(mono.data(), 3, 1, nullptr), 3);
    // Each mono value lands in the first channel and the second is filled with zero.
    EXPECT_EQ(ReadAll(stereo, 2), (std::vector<float>{100, 0, -200, 0, 300, 0}));

    CSoundUpsamplingBuffer single;
    ASSERT_EQ(single.Init(16, 8000.0f, 1, 0.0f, UPS_TYPE_REAL, 1), 1);
    const std::vector<int16_t> pair = {1, 2, 3, 4};
    // Three refusals: more channels than the buffer has, no channels, and no points. Each returns
    // 0, and the check after them shows that nothing was stored.
    EXPECT_EQ(single.EnterInt16Samples(pair.data(), 2, 2, nullptr), 0);
    EXPECT_EQ(single.EnterInt16Samples(pair.data(), 2, 0, nullptr), 0);
    EXPECT_EQ(single.EnterInt16Samples(pair.data(), 0, 1, nullptr), 0);
    EXPECT_EQ(single.GetNumSamplesAvailable(), 0);

    // Complex storage keeps each value as (value, 0).
    CSoundUpsamplingBuffer complex;
    ASSERT_EQ(complex.Init(16, 8000.0f, 1, 0.0f, UPS_TYPE_COMPLEX, 2), 1);
    // Two channels, each stored as a real and an imaginary part, make 4 floats per point.
    EXPECT_EQ(complex.GetValuesPerPoint(), 4);
    EXPECT_EQ(complex.EnterInt16Samples(mono.data(), 3, 1, nullptr), 3);
    // Looks into the storage itself, because a read delivers real output and would not show the
    // imaginary parts. In a fresh buffer the 3 points fill the first 12 floats.
    const float* fifo = complex.Fifo;
    EXPECT_EQ((std::vector<float>(fifo, fifo + 12)),
              (std::vector<float>{100, 0, 0, 0, -200, 0, 0, 0, 300, 0, 0, 0}));
}

TEST(UpsamplingBufferTest, AllOrNothingReadLeavesTheFifoAlone) {
    CSoundUpsamplingBuffer buffer;
    ASSERT_EQ(buffer.Init(32, 8000.0f, 1, 0.0f, UPS_TYPE_REAL, 1), 1);
    const std::vector<float> in = Ramp(10);
    ASSERT_EQ(buffer.EnterSamples(in.data(), 10, nullptr), 10);
    // Filled with -1, which the ramp from 1 to 10 does not contain, so a refused read that still
    // wrote something would be seen.
    std::vector<float> out(20, -1.0f);
    // 11 points are wanted and 10 are there. With true the read returns 0 and leaves the read
    // position where it was, so the next request for 10 succeeds.
    EXPECT_EQ(buffer.ReadSamples(11, true, out.data(), nullptr), 0);
    EXPECT_EQ(buffer.FifoReadPos.load(), 0);
    EXPECT_EQ(out[0], -1.0f);
    EXPECT_EQ(buffer.ReadSamples(10, true, out.data(), nullptr), 10);
    EXPECT_EQ(buffer.ReadSamples(1, false, out.data(), nullptr), 0);
}

// Ratio 2: every FIFO point is held for two output periods and filtered; the outputs are the
// filter over the held sequence, the first after the filter has seen the input twice.
TEST(UpsamplingBufferTest, RatioTwoHoldsAndFiltersEachPoint) {
    CSoundUpsamplingBuffer buffer;
    ASSERT_EQ(buffer.Init(64, 16000.0f, 2, 0.0f, UPS_TYPE_REAL, 1), 1);
    EXPECT_EQ(buffer.InterpolationRatio, 2);
    // The rate given to Init is that of the output; the input rate follows as 16000 / 2.
    EXPECT_DOUBLE_EQ(buffer.InputSampleRate, 8000.0);
    const std::vector<float> in = {1.0f, -0.5f, 0.25f, 2.0f, 0.0f, 0.0f, 0.0f};
    ASSERT_EQ(buffer.EnterSamples(in.data(), static_cast<int>(in.size()), nullptr), 7);
    // Availability is counted in output points: 7 entered points times 2.
    EXPECT_EQ(buffer.GetNumSamplesAvailable(), 14);
    const std::vector<float> out = ReadAll(buffer, 1);
    ASSERT_EQ(out.size(), 14u);

    std::vector<double> held;
    // Writes each input value twice, giving 1, 1, -0.5, -0.5 and so on: the sequence the filter
    // runs over.
    for (float v : in) held.insert(held.end(), 2, v);
    for (size_t m = 0; m < out.size(); ++m) {
        double expected = 0.0;
        // The sum stops at the first held value, which amounts to a filter that starts with zeros
        // in its history. For m = 2 the newest value is -0.5, preceded by the two ones.
        for (int k = 0; k < DEC_FIR_TAPS && k <= static_cast<int>(m); ++k)
            expected += DEC_FirHalf[k] * held[m - static_cast<size_t>(k)];
        EXPECT_NEAR(out[m], expected, 1e-6) << m;
    }
}

// A tone through chains of stages keeps its frequency, comes out with the gain that the
// stages' hold-and-filter response predicts, and its images are rejected.
struct UpsamplingChainCase {
    // The ratio passed to Init. The planned one can be larger: a request for 5 gives 6.
    int Requested;
    int Ratio;                // as planned
    std::vector<int> Stages;  // the stage ratios, first stage first
    double CyclesPerInputSample;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the case
// type. It makes a failing case readable in the test output.
void PrintTo(const UpsamplingChainCase& c, std::ostream* os) {
    *os << "ratio " << c.Requested << ", " << c.CyclesPerInputSample << " cycles per input sample";
}

class UpsamplingChainTest : public ::testing::TestWithParam<UpsamplingChainCase> {};

TEST_P(UpsamplingChainTest, ToneGainAndImageRejection) {
    const UpsamplingChainCase c = GetParam();
    const double inputRate = 8000.0;
    CSoundUpsamplingBuffer buffer;
    // The output rate is built from the planned ratio, not the requested one, so the input rate is
    // 8000 in each case. The capacity of 20000 lets the 12000 points go in with one call.
    ASSERT_EQ(buffer.Init(20000, static_cast<float>(inputRate * c.Ratio), c.Requested, 0.0f,
                          UPS_TYPE_REAL, 1),
              1);
    ASSERT_EQ(buffer.InterpolationRatio, c.Ratio);
    for (size_t s = 0; s < c.Stages.size(); ++s) EXPECT_EQ(buffer.ChainL[s].Ratio, c.Stages[s]);

    const int n = 12000;
    const std::vector<float> in = Cosine(n, c.CyclesPerInputSample, 0.5);
    ASSERT_EQ(buffer.EnterSamples(in.data(), n, nullptr), n);
    const std::vector<float> out = ReadAll(buffer, 1);
    // Interpolated outputs still waiting in the stages are not counted as available; they
    // come out with the next input.
    ASSERT_LE(out.size(), static_cast<size_t>(n) * c.Ratio);
    ASSERT_GT(out.size(), static_cast<size_t>(n) * c.Ratio - 3 * DEC_MAX_STAGES);

    double expectedGain = 1.0;
    double rate = inputRate;
    for (int r : c.Stages) {
        // Each stage is judged at its own output rate. For stages 2 and 3 with 0.05 cycles per
        // input sample, the tone is 400 Hz: 0.025 cycles per sample at 16000, then about 0.0083 at
        // 48000. The stage gains multiply.
        rate *= r;
        const double nu = c.CyclesPerInputSample * inputRate / rate;
        expectedGain *=
            HoldGain(r, nu) * FirGain(r == 3 ? DEC_FirThird : DEC_FirHalf, DEC_FIR_TAPS, nu);
    }
    const double outRate = inputRate * c.Ratio;
    const double f = c.CyclesPerInputSample * inputRate;
    // Leaves out the start, where the filters still work partly on their empty history; the fit
    // needs the settled tone.
    const size_t skip = 2000;
    const std::complex<double> tone = FitTone(out, skip, out.size() - skip, f, outRate, 0.0);
    // The input amplitude is 0.5, so dividing by it leaves the gain of the chain, compared in
    // decibels.
    EXPECT_NEAR(Db(std::abs(tone) / 0.5), Db(expectedGain), 0.01);
    EXPECT_NEAR(resampling_test::MeasureFrequency(out, skip, out.size() - skip, f, outRate), f,
                1e-6 * f);
    // The first image lies at the input rate minus the tone.
    const std::complex<double> image =
        FitTone(out, skip, out.size() - skip, inputRate - f, outRate, 0.0);
    EXPECT_LT(Db(std::abs(image) / 0.5), -75.0);
}

INSTANTIATE_TEST_SUITE_P(
    Ratios, UpsamplingChainTest,
    ::testing::Values(UpsamplingChainCase{2, 2, {2}, 0.05}, UpsamplingChainCase{2, 2, {2}, 0.2},
                      UpsamplingChainCase{3, 3, {3}, 0.1}, UpsamplingChainCase{6, 6, {2, 3}, 0.05},
                      UpsamplingChainCase{12, 12, {2, 2, 3}, 0.12},
                      UpsamplingChainCase{5, 6, {2, 3}, 0.1}));  // 5 plans as 6

TEST(UpsamplingBufferTest, ComplexContentIsMixedToRealByTheOscillator) {
    // A constant input through the complex path comes out as the oscillator's cosine.
    const float rate = 8000.0f;
    // One eighth of a cycle per point at 8000: the first output is cos(45 degrees), about 0.707,
    // the second 0 and the eighth 1.
    const float nco = 1000.0f;
    CSoundUpsamplingBuffer buffer;
    ASSERT_EQ(buffer.Init(4096, rate, 1, nco, UPS_TYPE_COMPLEX, 1), 1);
    const std::vector<float> ones(2000, 1.0f);
    // One float per point is entered although the storage is complex. Taken as (1, 0), it leaves
    // the oscillator's cosine as the real part of the product.
    ASSERT_EQ(buffer.EnterSamples(ones.data(), 2000, nullptr), 2000);
    std::vector<float> out(2000);
    ASSERT_EQ(buffer.ReadSamples(2000, false, out.data(), nullptr), 2000);
    for (size_t i = 0; i < out.size(); ++i) {
        // The phase advances before each point; the table has 32768 steps per cycle.
        const double expected = std::cos(2.0 * kPi * nco / rate * static_cast<double>(i + 1));
        // One table step is 2 pi / 32768, about 1.9e-4 radians, and a cosine changes by no more
        // than its angle does, so an error of up to one step fits the tolerance.
        EXPECT_NEAR(out[i], expected, 2e-4) << i;
    }
}

TEST(UpsamplingBufferTest, ReadCarriesTheLatestRecordWithItsCountAndTheOutputRate) {
    CSoundUpsamplingBuffer buffer;
    ASSERT_EQ(buffer.Init(1000, 24000.0f, 3, 0.0f, UPS_TYPE_REAL, 1), 1);
    T_ChunkInfo empty;
    ChunkInfo_Init(&empty);
    std::vector<float> out(600);
    // Before anything was entered the record holds what Init gave it.
    const std::vector<float> in = Ramp(100);
    // Entered without a record, so the one set up by Init stays in force and the read reports
    // 24000. The 30 output points use up 10 input points at ratio 3.
    ASSERT_EQ(buffer.EnterSamples(in.data(), 100, nullptr), 100);
    ASSERT_EQ(buffer.ReadSamples(30, false, out.data(), &empty), 30);
    EXPECT_EQ(empty.NrOfSamplePoints, 30);
    EXPECT_DOUBLE_EQ(empty.PrecSamplingRate, 24000.0);

    T_ChunkInfo a = Info(8000.0, 100, 1.7e9, 7.0e6);
    T_ChunkInfo b = Info(8000.5, 100, 1.7e9 + 1.0, 7.1e6);
    ASSERT_EQ(buffer.EnterSamples(in.data(), 100, &a), 100);
    ASSERT_EQ(buffer.EnterSamples(in.data(), 100, &b), 100);
    T_ChunkInfo read;
    ChunkInfo_Init(&read);
    // The points read here still come from the first block, which had no record, yet the read
    // reports b: the newest record entered counts, not the one that came with the points.
    ASSERT_EQ(buffer.ReadSamples(50, false, out.data(), &read), 50);
    EXPECT_EQ(read.NrOfSamplePoints, 50);
    EXPECT_DOUBLE_EQ(read.RadioFrequency, 7.1e6);
    // The record's input rate is multiplied by the ratio, giving 24001.5, and replaces the 24000
    // given to Init.
    EXPECT_DOUBLE_EQ(read.PrecSamplingRate, 3 * 8000.5);
}

TEST(UpsamplingBufferTest, ReadsAreTimedFromTheLatestTimestamp) {
    const double rate = 8000.0;
    CSoundUpsamplingBuffer buffer;
    ASSERT_EQ(buffer.Init(4000, static_cast<float>(rate), 1, 0.0f, UPS_TYPE_REAL, 1), 1);
    const std::vector<float> in = Ramp(1000);
    // Has neither a usable time nor the date flag, so the times checked below can come only from
    // SetTimestamp.
    const T_ChunkInfo ci = Info(rate, 1000, 0.0);
    ASSERT_EQ(buffer.EnterSamples(in.data(), 400, &ci), 400);  // points 0..399
    const long double stamp = 1.7e9L + 0.25L;
    // The stamp belongs to the next point entered, so this call must stay between the two entries.
    buffer.SetTimestamp(stamp);  // the time of point 400
    ASSERT_EQ(buffer.EnterSamples(in.data(), 600, &ci), 600);

    std::vector<float> out(1000);
    T_ChunkInfo r1;
    T_ChunkInfo r2;
    ChunkInfo_Init(&r1);
    ChunkInfo_Init(&r2);
    ASSERT_EQ(buffer.ReadSamples(300, false, out.data(), &r1), 300);
    ASSERT_EQ(buffer.ReadSamples(300, false, out.data(), &r2), 300);
    // The first read starts at point 0, 400 points before the stamp, or -50 ms; the second starts
    // at point 300, or -12.5 ms. A double near 1.7e9 has steps of about 2.4e-7 s, too coarse for
    // this tolerance, so the subtraction is done in long double first.
    EXPECT_NEAR(static_cast<double>(static_cast<long double>(r1.UnixTime) - stamp), -400.0 / rate,
                1e-9);
    EXPECT_NEAR(static_cast<double>(static_cast<long double>(r2.UnixTime) - stamp), -100.0 / rate,
                1e-9);
    EXPECT_TRUE(r2.ValidityFlags & CHUNK_INFO_VALID_DATE);
}

TEST(UpsamplingBufferTest, OneProducerAndOneConsumerThreadPassEveryPointOnce) {
    CSoundUpsamplingBuffer buffer;
    // 257 is a multiple of neither the 64 points written nor the 50 read at a time, so the wrap
    // falls at changing places inside the blocks.
    ASSERT_EQ(buffer.Init(257, 48000.0f, 1, 0.0f, UPS_TYPE_REAL, 2), 1);
    // Below 2 to the power of 24, so each point number is exact as a float and can be compared
    // with equality.
    constexpr int kPoints = 200000;
    // Both threads may set this, hence the atomic.
    std::atomic<bool> failed{false};
    std::thread producer([&] {
        std::vector<float> block(2 * 64);
        int next = 0;
        while (next < kPoints) {
            const int n = std::min(64, kPoints - next);
            for (int i = 0; i < n; ++i) {
                block[static_cast<size_t>(2 * i)] = static_cast<float>(next + i);
                // The second channel carries the negated number, so a point whose two values do
                // not belong together is noticed.
                block[static_cast<size_t>(2 * i + 1)] = -static_cast<float>(next + i);
            }
            const int taken = buffer.EnterSamples(block.data(), n, nullptr);
            if (taken < 0 || taken > n) failed = true;
            // The block is rebuilt from next on each pass, so points that did not fit are sent
            // again in order and none are skipped.
            next += taken;  // the rest is offered again
            if (taken == 0) std::this_thread::yield();
        }
    });
    std::vector<float> out(2 * 50);
    int expected = 0;
    while (expected < kPoints && !failed) {
        const int n = buffer.ReadSamples(50, false, out.data(), nullptr);
        // The running count is the value each point must have, so a lost, doubled or reordered
        // point shows at once.
        for (int i = 0; i < n; ++i, ++expected) {
            if (out[static_cast<size_t>(2 * i)] != static_cast<float>(expected) ||
                out[static_cast<size_t>(2 * i + 1)] != -static_cast<float>(expected)) {
                failed = true;
            }
        }
        if (n == 0) std::this_thread::yield();
    }
    // The producer uses the buffer and the flag by reference, so it must have ended before they go
    // out of scope.
    producer.join();
    EXPECT_FALSE(failed.load());
    EXPECT_EQ(expected, kPoints);
}

}  // namespace upsampling_buffer_test
